#pragma once

#include <optional>
#include <vector>

#include "base/pixels.hpp"
#include "shell/ending.hpp"

namespace orvalen {

// What the saver asks of X itself, where SDL does not tell. Each query opens a short connection
// of its own to the display SDL uses ($DISPLAY) and gives nothing when it cannot.

// The monitors RandR 1.5 reports (what xrandr --listmonitors shows), in desktop coordinates.
std::vector<PixelRect> randr_monitors();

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

// From here on, losing the connection to the X server (a logout, a crash, xkill) ends the
// program with one line of its own and status 2, not Xlib's text and status 1. It opens no
// connection: Xlib has one such handler for all of them, SDL's included.
void report_lost_display();

}  // namespace orvalen
