#pragma once

#include <optional>

#include "shell/sdl.hpp"

namespace orvalen {

// Brings SDL's video up for the saver, on a display someone can see: only the video drivers
// known both to show windows and to read the user's input are taken (not SDL's off-screen
// fallback, nor its dummy). On X, Xlib's errors are handled from here on (handle_x_errors).
void start_video(std::optional<VideoSession>& video);

// Starts SDL's video again on the driver it runs, so that SDL reads the displays anew. Every
// window must be closed first.
void restart_video();

}  // namespace orvalen
