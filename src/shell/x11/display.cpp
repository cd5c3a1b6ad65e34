/*
 * Opens the $DISPLAY connection and closes it through DisplayPtr, which skips a null.
 */
#include "shell/x11/display.hpp"

#include <X11/Xlib.h>

namespace orvalen {

void DisplayCloser::operator()(Display* display) const {
    XCloseDisplay(display);
}

DisplayPtr open_display() {
    return DisplayPtr(XOpenDisplay(nullptr));
}

}  // namespace orvalen
