#pragma once

#include <SDL.h>

#include "shell/x11/display.hpp"
#include "shell/x11/sight.hpp"

namespace orvalen {

// Follows what X tells of one of SDL's windows on X (the saver's own, or a daemon's): mapped or
// not, iconified, wholly covered by other windows (VisibilityNotify, which it asks for).
class SightWatch {
  public:
    explicit SightWatch(SDL_Window* window);

    // Looks at one event about the window.
    void notice(const SDL_Event& event);
    const WindowSight& sight() const { return sight_; }

  private:
    SDL_Window* window_;
    unsigned long id_ = 0;
    WindowSight sight_;
};

// Whether X says nothing on the screen can be seen: the server's own screen saver blanked it
// (MIT-SCREEN-SAVER, whose changes it hears at once), or DPMS put the monitors in standby, suspend
// or off (asked once a second while they are on, and on every call while they are not, so that the
// picture comes back on the pass after they do). Asked on a connection of its own.
class ScreenSightWatch {
  public:
    ScreenSightWatch();

    // Once a pass.
    bool dark();
    // The connection's file descriptor, on which the server's screen saver's end comes; -1 when
    // there is none. While it is dark, dark() asks DPMS on every call.
    int descriptor() const;

  private:
    DisplayPtr display_;
    int saver_events_ = -1;  // MIT-SCREEN-SAVER's first event number, when the server has it
    ServerSaver saver_ = ServerSaver::off;
    bool has_dpms_ = false;
    bool monitors_dark_ = false;
    Uint64 power_read_ = 0;  // when DPMS was last asked, in SDL's ticks
};

}  // namespace orvalen
