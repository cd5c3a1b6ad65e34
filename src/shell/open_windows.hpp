#pragma once

#include <vector>

#include "shell/saver_window.hpp"

namespace orvalen {

// The window of the windowed saver.
inline constexpr int WINDOW_X = 60, WINDOW_Y = 40, WINDOW_W = 1100, WINDOW_H = 640;

// The windows the saver draws in, with SDL's video up: the window a screensaver daemon names in
// XSCREENSAVER_WINDOW; or else, with the cursor hidden, the 1100 x 640 window, or one fullscreen
// window on each display SDL knows, with a view for each monitor in it (RandR's, where X tells
// them).
std::vector<SaverWindow> open_saver_windows(bool windowed);

}  // namespace orvalen
