#pragma once

#include <memory>

#include "shell/saver_desktop.hpp"

namespace orvalen {

// The saver's own windows on Wayland, spoken to with libwayland-client and shown from shared
// memory: one fullscreen window on each output (each its own view, windows coming and going with
// the outputs), or the 1100 x 640 window. Null when the saver is not to speak Wayland itself
// (wants_native_wayland) or no compositor answers; SDL's video is never brought up here, so no
// OpenGL is loaded. A compositor that lacks what the saver needs is a Failure.
std::unique_ptr<SaverDesktop> open_wayland_desktop(bool windowed);

}  // namespace orvalen
