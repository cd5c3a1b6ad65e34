/*
 * Asks the X server, over Xlib and RandR, for rectangles in desktop coordinates. Both constructors
 * settle once which RandR requests the server can answer, and the later calls check those flags,
 * so a missing connection or an older server gives empty lists instead of errors. One class
 * answers on demand, while the other selects events on the root window and drains them when
 * called, then reads the outputs through the helper both share.
 */
#include "shell/x11/randr_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

namespace orvalen {
namespace {

// and have a CRTC. The server needs RandR 1.3.
std::vector<PixelRect> shown_outputs(Display* display) {
    std::vector<PixelRect> shown;
    // The "Current" request returns the configuration the server already holds, without probing
    // the hardware again, so it suits repeated calls.
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (resources == nullptr) {
        return shown;
    }
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        // A connected output that is turned off has no CRTC and is skipped; one whose connection
        // is unknown still counts.
        if (output != nullptr && output->crtc != 0 && output->connection != RR_Disconnected) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                // Outputs that mirror each other each add their rectangle, so the list can hold
                // duplicates.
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

MonitorWatch::MonitorWatch() : display_(open_display()) {
    auto* display = display_.get();
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    const bool has_randr = display != nullptr &&
                           XRRQueryExtension(display, &event_base, &error_base) &&
                           XRRQueryVersion(display, &major, &minor);
    // Version 1.4 gives 104: outputs can be read, but monitors cannot.
    has_monitors_ = has_randr && major * 100 + minor >= 105;
    has_outputs_ = has_randr && major * 100 + minor >= 103;
}

std::vector<PixelRect> MonitorWatch::monitors() const {
    std::vector<PixelRect> monitors;
    if (!has_monitors_) {
        return monitors;
    }
    auto* display = display_.get();
    int count = 0;
    // True asks for active monitors only.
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
    return shown_outputs(display_.get());
}

ScreenWatch::ScreenWatch() : display_(open_display()) {
    auto* display = display_.get();
    if (display == nullptr) {
        return;
    }
    const Window root = DefaultRootWindow(display);
    // Event masks belong to each connection, so this selection leaves SDL's own untouched.
    XSelectInput(display, root, StructureNotifyMask);
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display, &randr_events_, &error_base) &&
        XRRQueryVersion(display, &major, &minor)) {
        XRRSelectInput(display, root, RRScreenChangeNotifyMask);
        has_outputs_ = major * 100 + minor >= 103;
    } else {
        // Minus one keeps changes() from matching RandR events, as the query may have written to
        // the field.
        randr_events_ = -1;
    }
}

std::vector<std::vector<PixelRect>> ScreenWatch::changes(bool sure) {
    std::vector<std::vector<PixelRect>> changes;
    auto* display = display_.get();
    if (display == nullptr) {
        return changes;
    }
    if (sure) {
        // The reply comes after every event the server sent earlier; False keeps those events
        // queued for the loop below.
        XSync(display, False);
    }
    const Window root = DefaultRootWindow(display);
    // XPending doesn't block, and XNextEvent runs only when an event is waiting.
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
    // The outputs are read once, after the queue is drained: two resizes give two one-rectangle
    // entries, then one entry with a rectangle for each shown output.
    if (!changes.empty() && has_outputs_) {
        if (std::vector<PixelRect> shown = shown_outputs(display); !shown.empty()) {
            changes.push_back(std::move(shown));
        }
    }
    return changes;
}

}  // namespace orvalen
