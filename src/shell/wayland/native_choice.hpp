#pragma once

namespace orvalen {

// Whether the saver speaks Wayland itself rather than through SDL: a compositor is named
// (WAYLAND_DISPLAY, or a socket handed over in WAYLAND_SOCKET) and the user has not asked SDL for
// another video driver (SDL_VIDEODRIVER=x11 keeps SDL, through Xwayland), or SDL's Wayland
// driver is asked for by name; never for the X window a screensaver daemon hands over
// (XSCREENSAVER_WINDOW). Each argument is the variable's value,
// or null when it is not set. Whether the compositor answers is asked after.
bool wants_native_wayland(const char* wayland_display, const char* wayland_socket,
                          const char* video_driver, const char* handed_window);

}  // namespace orvalen
