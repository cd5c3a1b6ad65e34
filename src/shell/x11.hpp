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

// Whether the id names a window on the display.
bool is_x_window(unsigned long id);

// Where the pointer is on the desktop, asked of the X server itself (SDL answers from what it
// last heard, and hears nothing while the plate loads).
std::optional<PointerPosition> x_pointer();

// From here on, losing the connection to the X server (a logout, a crash, xkill) ends the
// program with one line of its own and status 2, not Xlib's text and status 1. It opens no
// connection: Xlib has one such handler for all of them, SDL's included.
void report_lost_display();

}  // namespace orvalen
