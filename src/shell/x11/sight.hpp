#pragma once

namespace orvalen {

// What the window system says of one window: whether any of it can be seen.
struct WindowSight {
    bool mapped = true;
    bool iconified = false;
    bool fully_obscured = false;  // X's VisibilityNotify said so last
    bool operator==(const WindowSight&) const = default;
};

// Whether anything of the window can be seen, as far as the window system tells: mapped, not
// iconified and not wholly under other windows.
constexpr bool can_be_seen(const WindowSight& sight) {
    return sight.mapped && !sight.iconified && !sight.fully_obscured;
}

// The monitor's power as the X server's DPMS extension reports it.
enum class MonitorPower { on, standby, suspend, off };

// Whether the monitors are dark by DPMS: the server has the extension, it is enabled, and the
// power is anything but on. Standby and suspend show nothing either.
constexpr bool monitors_dark(bool has_dpms, bool enabled, MonitorPower power) {
    return has_dpms && enabled && power != MonitorPower::on;
}

// How the X server's own screen saver (MIT-SCREEN-SAVER) stands: off, or on and blanking the
// screen itself, or on showing a window (its own pattern, or another program's), which X then
// reports as covering the saver's windows.
enum class ServerSaver { off, blanked, window };

// Whether nothing on the screen can be seen: the server blanked it, or DPMS darkened it.
constexpr bool screen_dark(ServerSaver saver, bool monitors_dark) {
    return saver == ServerSaver::blanked || monitors_dark;
}

}  // namespace orvalen
