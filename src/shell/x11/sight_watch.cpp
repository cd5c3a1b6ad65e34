/*
 * Keeps two running answers about what X shows: the sight of one SDL window, and whether the whole
 * screen is dark. SightWatch reads its starting state once from the window's attributes, and after
 * that changes it only from the SDL events handed to notice(), so an event left out leaves the
 * state stale. ScreenSightWatch has its own connection, whose events SDL does not take, so dark()
 * empties that queue itself and joins the last screen saver state with a DPMS answer it polls for.
 */
#include "shell/x11/sight_watch.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace orvalen {
namespace {

// How often DPMS is asked while the monitors are on, in milliseconds.
constexpr Uint64 POWER_CHECK_MS = 1000;

ServerSaver server_saver(int state, int kind) {
    // ScreenSaverDisabled is a state of its own beside ScreenSaverOff, and counts as off too.
    if (state != ScreenSaverOn) {
        return ServerSaver::off;
    }
    return kind == ScreenSaverBlanked ? ServerSaver::blanked : ServerSaver::window;
}

MonitorPower monitor_power(CARD16 level) {
    switch (level) {
        case DPMSModeStandby:
            return MonitorPower::standby;
        case DPMSModeSuspend:
            return MonitorPower::suspend;
        case DPMSModeOff:
            return MonitorPower::off;
        // A level not listed here counts as on, so an unknown answer never makes the screen dark.
        default:
            return MonitorPower::on;
    }
}

}  // namespace

SightWatch::SightWatch(SDL_Window* window) : window_(window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Leaving id_ at 0 makes notice() ignore every event, so a window that is not on X keeps the
    // default sight and counts as seen.
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    id_ = info.info.x11.window;
    // Added to what SDL, or the daemon's window, already asks of the window on this connection.
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, id_, &attributes) != 0) {
        const long events = attributes.your_event_mask;
        // IsUnviewable, a mapped window under an unmapped ancestor, counts as mapped.
        sight_.mapped = attributes.map_state != IsUnmapped;
        // XSelectInput replaces this connection's whole mask for the window, so without the old
        // bits SDL would stop hearing its own events.
        XSelectInput(display, id_, events | VisibilityChangeMask);
    }
    // SDL drops these events unless they are enabled, and notice() gets VisibilityNotify,
    // MapNotify and UnmapNotify through them alone.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void SightWatch::notice(const SDL_Event& event) {
    if (id_ == 0) {
        return;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window_)) {
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            sight_.iconified = true;
        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED ||
                   event.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
            sight_.iconified = false;
        }
        return;
    }
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return;
    }
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == VisibilityNotify && x.xvisibility.window == id_) {
        sight_.fully_obscured = x.xvisibility.state == VisibilityFullyObscured;
    } else if (x.type == MapNotify && x.xmap.window == id_) {
        sight_.mapped = true;
    } else if (x.type == UnmapNotify && x.xunmap.window == id_) {
        sight_.mapped = false;
    }
}

ScreenSightWatch::ScreenSightWatch() : display_(open_display()) {
    auto* display = display_.get();
    if (display == nullptr) {
        return;
    }
    const Window root = DefaultRootWindow(display);
    int error_base = 0;
    if (XScreenSaverQueryExtension(display, &saver_events_, &error_base)) {
        // Selected before the state is queried, so that a change between the two still arrives as
        // an event; events tell only of changes, not of a saver already on.
        XScreenSaverSelectInput(display, root, ScreenSaverNotifyMask);
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display, root, info) != 0) {
                saver_ = server_saver(info->state, info->kind);
            }
            XFree(info);
        }
    } else {
        saver_events_ = -1;
    }
    int dpms_events = 0;
    has_dpms_ = DPMSQueryExtension(display, &dpms_events, &error_base) && DPMSCapable(display);
}

int ScreenSightWatch::descriptor() const {
    return display_ != nullptr ? ConnectionNumber(display_.get()) : -1;
}

bool ScreenSightWatch::dark() {
    auto* display = display_.get();
    if (display == nullptr) {
        return false;
    }
    // XPending does not block, while XNextEvent would on an empty queue. Of several changes
    // waiting, the last one stands.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (saver_events_ >= 0 && event.type == saver_events_ + ScreenSaverNotify) {
            const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
            saver_ = server_saver(notify.state, notify.kind);
        }
    }
    const Uint64 now = SDL_GetTicks64();
    // While the monitors are on, a read at 5000 ms is followed by the next at 6000 or later. As
    // power_read_ starts at 0, the first read waits until SDL's ticks reach 1000.
    if (has_dpms_ && (monitors_dark_ || now - power_read_ >= POWER_CHECK_MS)) {
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        if (DPMSInfo(display, &level, &enabled)) {
            monitors_dark_ = monitors_dark(true, enabled != False, monitor_power(level));
        }
        // Set even when DPMSInfo fails, in which case the previous answer stands.
        power_read_ = now;
    }
    return screen_dark(saver_, monitors_dark_);
}

}  // namespace orvalen
