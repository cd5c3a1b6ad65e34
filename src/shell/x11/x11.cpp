/*
 * Asks X directly for what SDL does not tell, and adjusts focus and waiting around SDL's window.
 * The queries use connections apart from SDL's, so they neither take its events nor depend on its
 * state. The last two functions instead reach SDL's own connection through the window, and leave X
 * alone when that window is not an X11 one.
 */
#include "shell/x11/x11.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <vector>

#include "shell/x11/display.hpp"

namespace orvalen {

std::optional<unsigned long> plain_visual() {
    const DisplayPtr display = open_display();
    if (!display) {
        return std::nullopt;
    }
    const int screen = DefaultScreen(display.get());
    const int depth = DefaultDepth(display.get(), screen);
    if (depth <= 24) {
        return std::nullopt;  // SDL draws in these, or converts to them
    }
    // A 24-bit visual, or else a 32-bit one (8 bits a channel and alpha, which stays opaque).
    XVisualInfo info;
    // The masks must match exactly: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7. A
    // 24-bit visual with red and blue swapped is passed over, and depth 32 is tried next.
    for (int wanted : {24, 32}) {
        if (XMatchVisualInfo(display.get(), screen, wanted, TrueColor, &info) &&
            info.red_mask == 0xff0000 && info.green_mask == 0xff00 && info.blue_mask == 0xff) {
            return info.visualid;
        }
    }
    return std::nullopt;
}

XWindowKind x_window_kind(unsigned long id) {
    const DisplayPtr display = open_display();
    if (!display) {
        return XWindowKind::missing;
    }
    // A wrong id is an error X reports, not one to end the program on.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const bool found = XGetWindowAttributes(display.get(), id, &attributes) != 0;
    // Xlib's error handler is one for the whole process. The sync brings in any error still on its
    // way while the silent handler is set, before the previous one is put back.
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    if (!found) {
        return XWindowKind::missing;
    }
    // Tested before the depth, since an InputOnly window has depth 0 and would otherwise come out
    // as odd_visual.
    if (attributes.c_class == InputOnly) {
        return XWindowKind::input_only;
    }
    const int depth = attributes.depth;
    const bool true_colour =
        attributes.visual != nullptr && attributes.visual->c_class == TrueColor;
    // A TrueColor window of depth 30 ends here, as does a window of depth 24 whose visual is
    // DirectColor.
    if (!true_colour || (depth != 15 && depth != 16 && depth != 24 && depth != 32)) {
        return XWindowKind::odd_visual;
    }
    return XWindowKind::drawable;
}

PointerWatch::PointerWatch() : display_(open_display()) {}

std::optional<PointerPosition> PointerWatch::where() const {
    auto* display = display_.get();
    if (display == nullptr) {
        return std::nullopt;
    }
    Window root = 0;
    Window child = 0;
    PointerPosition position;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    // The position is relative to the root window. XQueryPointer returns False when the pointer is
    // on another X screen, and then there is no position to give.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &position.x, &position.y,
                       &window_x, &window_y, &buttons)) {
        return std::nullopt;
    }
    return position;
}

void pass_focus_on_when_gone(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Only RevertToNone is changed; a window whose focus already reverts to its parent or to the
    // pointer's root keeps that setting.
    if (focus == info.info.x11.window && revert == RevertToNone) {
        XSetInputFocus(display, focus, RevertToPointerRoot, CurrentTime);
        // XSetInputFocus only queues the request, so it is sent now rather than with whatever
        // comes next.
        XFlush(display);
    }
}

void wait_for_x(SDL_Window* window, std::initializer_list<int> others, int milliseconds) {
    std::vector<pollfd> connections;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        // poll() sees the socket and not Xlib's queue, so an event already queued would not end
        // the wait. XPending also flushes pending requests, so their answers can wake the poll.
        if (XPending(info.info.x11.display) > 0) {
            return;  // already read, and waiting for SDL to take it
        }
        connections.push_back({ConnectionNumber(info.info.x11.display), POLLIN, 0});
    }
    // With others {-1, 7}, SDL's connection and descriptor 7 are polled. With nothing to poll, the
    // call simply sleeps for the given time.
    for (const int other : others) {
        if (other >= 0) {
            connections.push_back({other, POLLIN, 0});
        }
    }
    ::poll(connections.data(), connections.size(), milliseconds);
}

}  // namespace orvalen
