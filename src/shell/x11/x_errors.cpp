#include "shell/x11/x_errors.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/failure.hpp"
#include "shell/window_system.hpp"
#include "shell/x11/display.hpp"
#include "shell/x11/window_id.hpp"

namespace orvalen {
namespace {

// What the error handlers heard. Xlib keeps one handler for the whole process, so this is kept
// once too; a handler may not talk to X, so RandR's request number is asked beforehand.
struct XErrors {
    int randr_request = -1;
    unsigned long window = 0;
    bool window_gone = false;
    std::string refused;
    // The program's own standard error, kept when the handlers are set: while a library talks
    // (the decoder, as the plate loads) descriptor 2 is a file that keeps its words aside, and
    // the connection may be lost just then.
    int error_output = STDERR_FILENO;
};
XErrors x_errors;

int on_lost_display(Display* display) {
    // Xlib ends the process when this returns, so it ends here, with only what a handler may
    // safely do: write and _exit.
    const char* name = DisplayString(display);
    (void)!::write(x_errors.error_output, LOST_DISPLAY, std::strlen(LOST_DISPLAY));
    (void)!::write(x_errors.error_output, " ", 1);
    (void)!::write(x_errors.error_output, name, std::strlen(name));
    (void)!::write(x_errors.error_output, "\n", 1);
    ::_exit(Failure::STATUS);
}

int on_x_error(Display* display, XErrorEvent* error) {
    if (x_errors.randr_request > 0 && error->request_code == x_errors.randr_request) {
        return 0;  // a monitor changed under SDL's feet: nothing the picture needs
    }
    if (x_errors.window_gone) {
        // Once the window is gone, SDL's handling of what it heard before goes on asking about
        // the window's relatives with what the failed request left (a ConfigureNotify of a window
        // resized just before its end: its parent, read from a tree query that failed).
        return 0;
    }
    if (x_errors.window != 0 &&
        means_window_gone(error->resourceid, error->error_code, x_errors.window)) {
        x_errors.window_gone = true;
    } else if (x_errors.refused.empty()) {
        char text[256] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        x_errors.refused = text;
    }
    return 0;
}

// What each output shows now (the place and size of its CRTC), for the outputs that are connected

}  // namespace

void handle_x_errors() {
    if (const DisplayPtr display = open_display()) {
        int event_base = 0;
        int error_base = 0;
        XQueryExtension(display.get(), "RANDR", &x_errors.randr_request, &event_base, &error_base);
    }
    if (x_errors.error_output == STDERR_FILENO) {
        const int kept = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (kept >= 0) {
            x_errors.error_output = kept;
        }
    }
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_lost_display);
}

void watch_x_window(unsigned long id) {
    x_errors.window = id;
    x_errors.window_gone = false;
}

bool x_window_gone() {
    return x_errors.window_gone;
}

std::string refused_x_request() {
    return x_errors.refused;
}

}  // namespace orvalen
