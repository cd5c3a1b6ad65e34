#pragma once

#include <SDL.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "base/pixels.hpp"
#include "shell/ending.hpp"

namespace orvalen {

// What the saver asks of X itself, where SDL does not tell. Each query opens a connection of its
// own to the display SDL uses ($DISPLAY), short or kept by its object, and gives nothing when it
// cannot.

// The monitors RandR 1.5 reports (what xrandr --listmonitors shows), in desktop coordinates,
// asked as often as the saver likes over one connection kept for it.
class MonitorWatch {
  public:
    MonitorWatch();
    ~MonitorWatch();
    MonitorWatch(const MonitorWatch&) = delete;
    MonitorWatch& operator=(const MonitorWatch&) = delete;

    std::vector<PixelRect> monitors() const;
    // What each output shows now (the place and size of its CRTC), for the outputs SDL makes
    // displays of (connected, with a CRTC); empty without RandR 1.3.
    std::vector<PixelRect> outputs() const;

  private:
    void* display_;              // X's Display, kept opaque so this header needs no Xlib
    bool has_monitors_ = false;  // the server speaks RandR 1.5
    bool has_outputs_ = false;   // the server speaks RandR 1.3
};

// The screen's own changes (a mode set, an output turned off or on, the screen resized), heard on a
// connection of its own, and what its outputs show after them: when the screen shrinks, the X
// server moves the pointer into what it still shows, and that move is no user's.
class ScreenWatch {
  public:
    ScreenWatch();
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    // What the screen showed after each of its changes since the last call, in order: the whole
    // screen at each new size, then each output's rectangle on the desktop as they are now
    // (with RandR 1.3). Without waiting, it tells what has come; `sure` asks the server first, so
    // that every change it made before this moment is told (a round trip).
    std::vector<std::vector<PixelRect>> changes(bool sure);

  private:
    void* display_;             // X's Display, kept opaque so this header needs no Xlib
    int randr_events_ = -1;     // RandR's first event number, when the server has RandR
    bool has_outputs_ = false;  // the server speaks RandR 1.3
};

// A TrueColor visual of 8 bits a channel, when the screen's own depth is deeper (a 30-bit
// screen, whose windows SDL cannot make a framebuffer for).
std::optional<unsigned long> plain_visual();

// What the id names on the display, for the saver to draw in.
enum class XWindowKind {
    missing,     // no window
    input_only,  // a window with no pixels
    odd_visual,  // pixels the saver cannot draw (not TrueColor of 15, 16, 24 or 32 bits)
    drawable,
};
XWindowKind x_window_kind(unsigned long id);

// Where the pointer is on the desktop, asked of the X server itself (SDL answers from what it
// last heard, and hears nothing while the plate loads), on a connection kept while this lives.
class PointerWatch {
  public:
    PointerWatch();
    ~PointerWatch();
    PointerWatch(const PointerWatch&) = delete;
    PointerWatch& operator=(const PointerWatch&) = delete;

    std::optional<PointerPosition> where() const;

  private:
    void* display_;  // X's Display, kept opaque so this header needs no Xlib
};

// Where no window manager gives the focus, SDL gives the keyboard's focus to a window it shows,
// with nowhere to go when that window goes: when a second saver started over this one ends, X
// would leave the keyboard to no window, and the saver below would hear no key. Given the focus
// again, on SDL's own connection (so after SDL's request), the window leaves it to whatever
// window the pointer is in when it goes. A window that does not have the focus is left alone.
void pass_focus_on_when_gone(SDL_Window* window);

// Waits until something comes on the X connection SDL draws `window` on, or on `others` (file
// descriptors of the saver's own connections, -1 for none), or at most `milliseconds`: while
// nothing of the saver can be seen, a pass has nothing to do until X says something.
void wait_for_x(SDL_Window* window, std::initializer_list<int> others, int milliseconds);

// Xlib's own handlers print several lines and end the program with status 1, the missing
// plate's. From here on, for every connection, SDL's included:
//   losing the connection to the X server (a logout, a crash, xkill) ends the program with one
//     line of its own and status 2, on the standard error the program had when this was called,
//     even while a library's words are kept aside (LibraryChatter);
//   a refused RandR request (a monitor's CRTC gone as it is turned off) is passed over;
//   BadWindow or BadDrawable about the watched window marks it gone, and every error after that
//     is passed over, since SDL goes on asking about the window and its relatives;
//   any other error is kept, in X's words, for the loop to end on.
void handle_x_errors();
// The window whose end the errors may tell (a daemon's).
void watch_x_window(unsigned long id);
bool x_window_gone();
// The first error that is neither passed over nor the watched window's end; empty when none.
std::string refused_x_request();

}  // namespace orvalen
