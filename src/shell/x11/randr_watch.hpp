#pragma once

#include <vector>

#include "base/pixels.hpp"
#include "shell/x11/display.hpp"

namespace orvalen {

// What RandR tells of the screen, each watch on a connection of its own to the display SDL uses
// ($DISPLAY), kept by its object; nothing when it cannot be opened.

// The monitors RandR 1.5 reports (what xrandr --listmonitors shows), in desktop coordinates,
// asked as often as the saver likes over one connection kept for it.
class MonitorWatch {
  public:
    MonitorWatch();

    std::vector<PixelRect> monitors() const;
    // What each output shows now (the place and size of its CRTC), for the outputs SDL makes
    // displays of (connected, with a CRTC); empty without RandR 1.3.
    std::vector<PixelRect> outputs() const;

  private:
    DisplayPtr display_;
    bool has_monitors_ = false;  // the server speaks RandR 1.5
    bool has_outputs_ = false;   // the server speaks RandR 1.3
};

// The screen's own changes (a mode set, an output turned off or on, the screen resized), heard on a
// connection of its own, and what its outputs show after them: when the screen shrinks, the X
// server moves the pointer into what it still shows, and that move is no user's.
class ScreenWatch {
  public:
    ScreenWatch();

    // What the screen showed after each of its changes since the last call, in order: the whole
    // screen at each new size, then each output's rectangle on the desktop as they are now
    // (with RandR 1.3). Without waiting, it tells what has come; `sure` asks the server first, so
    // that every change it made before this moment is told (a round trip).
    std::vector<std::vector<PixelRect>> changes(bool sure);

  private:
    DisplayPtr display_;
    int randr_events_ = -1;     // RandR's first event number, when the server has RandR
    bool has_outputs_ = false;  // the server speaks RandR 1.3
};

}  // namespace orvalen
