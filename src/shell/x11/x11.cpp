#include "shell/x11/x11.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/failure.hpp"
#include "shell/window_system.hpp"
#include "shell/x11/window_id.hpp"

namespace orvalen {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open_display() {
    return DisplayPtr(XOpenDisplay(nullptr));
}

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
// and have a CRTC. The server needs RandR 1.3.
std::vector<PixelRect> shown_outputs(Display* display) {
    std::vector<PixelRect> shown;
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return shown;
    }
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output != nullptr && output->crtc != 0 && output->connection != RR_Disconnected) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                shown.push_back({crtc->x, crtc->y, static_cast<int>(crtc->width),
                                 static_cast<int>(crtc->height)});
                XRRFreeCrtcInfo(crtc);
            }
        }
        if (output != nullptr) {
            XRRFreeOutputInfo(output);
        }
    }
    XRRFreeScreenResources(resources);
    return shown;
}

}  // namespace

MonitorWatch::MonitorWatch() : display_(XOpenDisplay(nullptr)) {
    auto* display = static_cast<Display*>(display_);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    const bool has_randr = display != nullptr &&
                           XRRQueryExtension(display, &event_base, &error_base) &&
                           XRRQueryVersion(display, &major, &minor);
    has_monitors_ = has_randr && major * 100 + minor >= 105;
    has_outputs_ = has_randr && major * 100 + minor >= 103;
}

MonitorWatch::~MonitorWatch() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

std::vector<PixelRect> MonitorWatch::monitors() const {
    std::vector<PixelRect> monitors;
    if (!has_monitors_) {
        return monitors;
    }
    auto* display = static_cast<Display*>(display_);
    int count = 0;
    XRRMonitorInfo* found = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; ++i) {
        monitors.push_back({found[i].x, found[i].y, found[i].width, found[i].height});
    }
    if (found != nullptr) {
        XRRFreeMonitors(found);
    }
    return monitors;
}

std::vector<PixelRect> MonitorWatch::outputs() const {
    if (!has_outputs_) {
        return {};
    }
    return shown_outputs(static_cast<Display*>(display_));
}

ScreenWatch::ScreenWatch() : display_(XOpenDisplay(nullptr)) {
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        return;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, StructureNotifyMask);
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display, &randr_events_, &error_base) &&
        XRRQueryVersion(display, &major, &minor)) {
        XRRSelectInput(display, root, RRScreenChangeNotifyMask);
        has_outputs_ = major * 100 + minor >= 103;
    } else {
        randr_events_ = -1;
    }
}

ScreenWatch::~ScreenWatch() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

std::vector<std::vector<PixelRect>> ScreenWatch::changes(bool sure) {
    std::vector<std::vector<PixelRect>> changes;
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        return changes;
    }
    if (sure) {
        XSync(display, False);
    }
    const Window root = DefaultRootWindow(display);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // Each size as the event tells it: the screen may have changed again since, and the
        // server moved the pointer into each in turn.
        if (event.type == ConfigureNotify && event.xconfigure.window == root) {
            changes.push_back({{0, 0, event.xconfigure.width, event.xconfigure.height}});
        } else if (randr_events_ >= 0 && event.type == randr_events_ + RRScreenChangeNotify) {
            const auto& screen = reinterpret_cast<const XRRScreenChangeNotifyEvent&>(event);
            changes.push_back({{0, 0, screen.width, screen.height}});
        }
    }
    if (!changes.empty() && has_outputs_) {
        if (std::vector<PixelRect> shown = shown_outputs(display); !shown.empty()) {
            changes.push_back(std::move(shown));
        }
    }
    return changes;
}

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
    XSync(display.get(), False);
    XSetErrorHandler(previous);
    if (!found) {
        return XWindowKind::missing;
    }
    if (attributes.c_class == InputOnly) {
        return XWindowKind::input_only;
    }
    const int depth = attributes.depth;
    const bool true_colour =
        attributes.visual != nullptr && attributes.visual->c_class == TrueColor;
    if (!true_colour || (depth != 15 && depth != 16 && depth != 24 && depth != 32)) {
        return XWindowKind::odd_visual;
    }
    return XWindowKind::drawable;
}

PointerWatch::PointerWatch() : display_(XOpenDisplay(nullptr)) {}

PointerWatch::~PointerWatch() {
    if (display_ != nullptr) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

std::optional<PointerPosition> PointerWatch::where() const {
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr) {
        return std::nullopt;
    }
    Window root = 0;
    Window child = 0;
    PointerPosition position;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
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
    if (focus == info.info.x11.window && revert == RevertToNone) {
        XSetInputFocus(display, focus, RevertToPointerRoot, CurrentTime);
        XFlush(display);
    }
}

void wait_for_x(SDL_Window* window, std::initializer_list<int> others, int milliseconds) {
    std::vector<pollfd> connections;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        if (XPending(info.info.x11.display) > 0) {
            return;  // already read, and waiting for SDL to take it
        }
        connections.push_back({ConnectionNumber(info.info.x11.display), POLLIN, 0});
    }
    for (const int other : others) {
        if (other >= 0) {
            connections.push_back({other, POLLIN, 0});
        }
    }
    ::poll(connections.data(), connections.size(), milliseconds);
}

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
