#include "shell/x11/fullscreen_hold.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>

namespace orvalen {

FullscreenHold::FullscreenHold(SDL_Window* window) : window_(window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    display_ = info.info.x11.display;
    id_ = info.info.x11.window;
    auto* display = static_cast<Display*>(display_);
    root_ = DefaultRootWindow(display);
    // The windows mapped on the root, added to what SDL asks of it on its connection.
    XWindowAttributes root;
    if (XGetWindowAttributes(display, root_, &root) != 0) {
        XSelectInput(display, root_, root.your_event_mask | SubstructureNotifyMask);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

FullscreenHold::~FullscreenHold() {
    keep(false);
}

void FullscreenHold::notice(const SDL_Event& event) {
    if (display_ == nullptr) {
        return;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window_)) {
        // SDL updates its own grabs, none, on each of these, and so lets ours go.
        keyboard_ = false;
        pointer_ = false;
        return;
    }
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if ((x.type == UnmapNotify && x.xunmap.window == newer_) ||
        (x.type == DestroyNotify && x.xdestroywindow.window == newer_)) {
        newer_ = 0;  // the newer saver went: this one holds the screen again
        return;
    }
    if (x.type == MapNotify && x.xmap.event == root_ && x.xmap.window != id_ &&
        !x.xmap.override_redirect) {
        if (another_saver(x.xmap.window)) {
            newer_ = x.xmap.window;
            keep(false);
            return;
        }
        // Another program's window (or the frame a window manager put around it) is mapped, and
        // may lie above the saver. SDL raises the window and asks the window manager to make it
        // the active one again, which also puts a fullscreen window above the others.
        SDL_RaiseWindow(window_);
    }
}

bool FullscreenHold::another_saver(unsigned long mapped) const {
    auto* display = static_cast<Display*>(display_);
    char* own = nullptr;
    if (XFetchName(display, id_, &own) == 0 || own == nullptr) {
        return false;
    }
    // The mapped window may be gone already (a short-lived popup): X's word on that is no error
    // of the saver's. What SDL sent before is answered first, to the usual handler.
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto titled_alike = [&](Window window) {
        char* name = nullptr;
        const bool alike = XFetchName(display, window, &name) != 0 && name != nullptr &&
                           std::strcmp(name, own) == 0;
        if (name != nullptr) {
            XFree(name);
        }
        return alike;
    };
    bool alike = titled_alike(mapped);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!alike && XQueryTree(display, mapped, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && !alike; ++i) {
            alike = children[i] != id_ && titled_alike(children[i]);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    XFree(own);
    XSync(display, False);
    XSetErrorHandler(previous);
    return alike;
}

void FullscreenHold::keep(bool wanted) {
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        return;
    }
    if (!wanted || newer_ != 0) {
        if (keyboard_) {
            XUngrabKeyboard(display, CurrentTime);
        }
        if (pointer_) {
            XUngrabPointer(display, CurrentTime);
        }
        if (keyboard_ || pointer_) {
            XFlush(display);
        }
        keyboard_ = false;
        pointer_ = false;
        return;
    }
    if (!keyboard_) {
        keyboard_ = XGrabKeyboard(display, id_, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                    GrabSuccess;
    }
    if (!pointer_) {
        const unsigned int events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                    EnterWindowMask | LeaveWindowMask;
        pointer_ = XGrabPointer(display, id_, False, events, GrabModeAsync, GrabModeAsync, None,
                                None, CurrentTime) == GrabSuccess;
    }
}

}  // namespace orvalen
