#pragma once

#include <SDL.h>

#include <initializer_list>
#include <optional>

#include "shell/ending.hpp"
#include "shell/x11/display.hpp"

namespace orvalen {

// What the saver asks of X itself, where SDL does not tell. Each query opens a connection of its
// own to the display SDL uses ($DISPLAY), short or kept by its object, and gives nothing when it
// cannot.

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

    std::optional<PointerPosition> where() const;

  private:
    DisplayPtr display_;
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

}  // namespace orvalen
