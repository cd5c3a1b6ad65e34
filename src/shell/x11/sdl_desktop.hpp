#pragma once

#include <memory>

#include "shell/saver_desktop.hpp"

namespace orvalen {

// The saver's windows through SDL's video, on X with Xlib for what SDL does not tell: the window
// a screensaver daemon hands over, the 1100 x 640 window, or one fullscreen window a display
// with a view for each monitor. SDL's video comes up here; a display nobody can see or that
// reads no input is a Failure.
std::unique_ptr<SaverDesktop> open_sdl_desktop(bool windowed);

}  // namespace orvalen
