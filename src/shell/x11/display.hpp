#pragma once

#include <memory>

// Xlib's Display, declared as Xlib declares it, so that a header may hold a connection without
// bringing in Xlib and its macros.
struct _XDisplay;

namespace orvalen {

// A connection of the saver's own to the display SDL uses ($DISPLAY), closed as it goes; null
// when none can be opened.
struct DisplayCloser {
    void operator()(_XDisplay* display) const;
};
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

DisplayPtr open_display();

}  // namespace orvalen
