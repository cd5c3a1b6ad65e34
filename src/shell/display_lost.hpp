#pragma once

namespace orvalen {

// The line the saver ends with, status 2, when the X server or the Wayland compositor it shows
// on goes away under it; the display's name follows.
inline constexpr const char* LOST_DISPLAY = "lost the connection to the display";

}  // namespace orvalen
