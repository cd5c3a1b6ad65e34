#pragma once

#include <string>

namespace orvalen {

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
