#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace orvalen {

// A connection of the saver's own to the display SDL uses ($DISPLAY), closed as it goes; null
// when none can be opened.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

inline DisplayPtr open_display() {
    return DisplayPtr(XOpenDisplay(nullptr));
}

}  // namespace orvalen
