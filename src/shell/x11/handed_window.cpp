#include "shell/x11/handed_window.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/failure.hpp"
#include "shell/window_system.hpp"
#include "shell/x11/window_id.hpp"
#include "shell/x11/x11.hpp"
#include "shell/x11/x_errors.hpp"

namespace orvalen {
namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

HandedWindow::HandedWindow(const std::string& text) {
    const std::optional<unsigned long> id = read_window_id(text);
    const std::string named = std::string(HANDED_WINDOW_VARIABLE) + "=" + quoted(text);
    if (!id) {
        throw Failure(named + " is not a window id");
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string(driver) != "x11") {
        throw Failure(named + " names an X window, but the display is not X's");
    }
    // Checked first, since SDL reads the window's attributes unchecked.
    switch (x_window_kind(*id)) {
        case XWindowKind::missing:
            throw Failure(named + " is not a window on this display");
        case XWindowKind::input_only:
            throw Failure(named + " is an input-only window, which has no pixels to draw in");
        case XWindowKind::odd_visual:
            throw Failure(named +
                          " is a window whose pixels the saver cannot draw (it needs "
                          "TrueColor of 15, 16, 24 or 32 bits)");
        case XWindowKind::drawable:
            break;
    }
    id_ = *id;
    // Watched before SDL's first request about the window, which the daemon may destroy at any
    // moment (the handler is in place since the display was opened).
    watch_x_window(id_);
    window_.reset(
        SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id_))));
    if (!window_) {
        if (x_window_gone()) {
            throw Failure(named + " went away before the saver could draw in it");
        }
        throw sdl_failure("cannot draw in the window " + named);
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE) {
        throw sdl_failure("cannot reach the window " + named);
    }
    display_ = info.info.x11.display;
    auto* display = static_cast<Display*>(display_);
    // Size changes and the window's end, and nothing else: the daemon holds the input.
    XSelectInput(display, id_, StructureNotifyMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // A resize between SDL reading the size and the selection was told to nobody: the size is
    // read again, and a change is told to SDL as X would have told it.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, id_, &attributes) != 0) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window_.get(), &w, &h);
        if (attributes.width != w || attributes.height != h) {
            XEvent configure{};
            configure.xconfigure.type = ConfigureNotify;
            configure.xconfigure.event = id_;
            configure.xconfigure.window = id_;
            configure.xconfigure.x = attributes.x;
            configure.xconfigure.y = attributes.y;
            configure.xconfigure.width = attributes.width;
            configure.xconfigure.height = attributes.height;
            configure.xconfigure.border_width = attributes.border_width;
            XSendEvent(display, id_, False, StructureNotifyMask, &configure);
        }
    }
    XSync(display, False);
    if (x_window_gone()) {
        throw Failure(named + " went away before the saver could draw in it");
    }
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
        gone_ = true;
    }
}

ScreenSize HandedWindow::size() const {
    ScreenSize size;
    SDL_GetWindowSize(window_.get(), &size.w, &size.h);
    return size;
}

ScreenSize HandedWindow::largest() const {
    ScreenSize largest = size();
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window_.get());
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0) {
        largest.w = std::max(largest.w, bounds.w);
        largest.h = std::max(largest.h, bounds.h);
    }
    return largest;
}

bool HandedWindow::lost() const {
    return gone_ || x_window_gone();
}

}  // namespace orvalen
