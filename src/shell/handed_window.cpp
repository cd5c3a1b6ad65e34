#include "shell/handed_window.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

#include "base/failure.hpp"
#include "shell/window_id.hpp"
#include "shell/x11.hpp"

namespace orvalen {
namespace {

// Xlib keeps one error handler for the whole process, so what it hears is kept here, once.
// Xlib's own handler would print and exit with status 1 on the first request that reaches the
// window after the daemon destroyed it; this one notes that the window is gone instead.
struct XErrorLog {
    unsigned long window = 0;
    bool window_gone = false;
    std::string other;  // the first error about anything else, in X's words
};
XErrorLog x_errors;

int note_x_error(Display* display, XErrorEvent* error) {
    if (x_errors.window_gone || error->resourceid == x_errors.window) {
        x_errors.window_gone = true;
    } else if (x_errors.other.empty()) {
        char text[256] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        x_errors.other = text;
    }
    return 0;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

HandedWindow::HandedWindow(const std::string& text) {
    const std::optional<unsigned long> id = read_window_id(text);
    const std::string named = std::string(VARIABLE) + "=" + quoted(text);
    if (!id) {
        throw Failure(named + " is not a window id");
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != "x11") {
        throw Failure(named + " names an X window, but the display is not X's");
    }
    // Checked first, since SDL reads the window's attributes unchecked.
    if (!is_x_window(*id)) {
        throw Failure(named + " is not a window on this display");
    }
    id_ = *id;
    window_.reset(
        SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id_))));
    if (!window_) {
        throw sdl_failure("cannot draw in the window " + named);
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE) {
        throw sdl_failure("cannot reach the window " + named);
    }
    display_ = info.info.x11.display;
    auto* display = static_cast<Display*>(display_);
    x_errors = XErrorLog{};
    x_errors.window = id_;
    XSetErrorHandler(note_x_error);
    // Size changes and the window's end, and nothing else: the daemon holds the input.
    XSelectInput(display, id_, StructureNotifyMask);
    XSync(display, False);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

HandedWindow::~HandedWindow() {
    window_.reset();
    // Errors about requests already sent arrive now, to this handler, not to Xlib's own once
    // SDL closes the display.
    if (display_ != nullptr) {
        XSync(static_cast<Display*>(display_), False);
    }
}

void HandedWindow::notice(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == id_) {
        x_errors.window_gone = true;
    }
}

ScreenSize HandedWindow::size() const {
    ScreenSize size;
    SDL_GetWindowSize(window_.get(), &size.w, &size.h);
    return size;
}

bool HandedWindow::lost() const {
    if (!x_errors.other.empty()) {
        throw Failure("the X server refused a request: " + x_errors.other);
    }
    return x_errors.window_gone;
}

}  // namespace orvalen
