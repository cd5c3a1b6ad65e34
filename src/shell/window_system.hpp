#pragma once

namespace orvalen {

// What the saver's desktops on X and on Wayland agree on.

// The window of the windowed saver, in points: where it asks to be put, and its size.
inline constexpr int WINDOW_X = 60, WINDOW_Y = 40, WINDOW_W = 1100, WINDOW_H = 640;

// The variable in which a screensaver daemon (XScreenSaver, XSecureLock) names the X window it
// hands over for the saver to draw in.
inline constexpr const char* HANDED_WINDOW_VARIABLE = "XSCREENSAVER_WINDOW";

// The line the saver ends with, status 2, when the X server or the Wayland compositor it shows
// on goes away under it; the display's name follows.
inline constexpr const char* LOST_DISPLAY = "lost the connection to the display";

}  // namespace orvalen
