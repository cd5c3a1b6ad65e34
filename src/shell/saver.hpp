#pragma once

namespace orvalen {

// The saver: fullscreen at the desktop's resolution, in its own window, or in the window a
// screensaver daemon hands over, until the user touches a key or a button, moves the mouse or
// closes the window, a signal asks it to end, or the daemon takes its window away. Returns the
// exit status.
int run_saver(bool windowed);

}  // namespace orvalen
