# KWin (kwin_wayland --virtual: outputs of memory) for the scripts that run the saver on Wayland,
# on a D-Bus session bus of its own. Debian 12's KWin 5.27 draws them with OpenGL on Mesa's
# software driver; Debian 13's KWin 6.3, without a DRM device, with QPainter, which has no
# screenshot: kwin_can_shoot says whether there is one. Debian's
# binary carries a file capability (cap_sys_nice) that a container may not grant, and then
# cannot be run: the session runs a plain copy of it. Source it, then
#   kwin_start FOLDER [WxH [COUNT [SCALE]]]   COUNT outputs of WxH points side by side, default
#                              one of 1280x720, at SCALE (default 1; 1.5 makes 1920x1080 points
#                              2880x1620 pixels on KWin 5.27; KWin 6.3 makes it an output of
#                              scale 1 with a mode of 2880x1620); sets compositor (KWin's PID) and exports
#                              WAYLAND_DISPLAY; non-zero, with KWin's words, when it does not come
#                              up within 20 s
#   kwin_can_shoot             succeeds when KWin offers org.kde.KWin.ScreenShot2
#   kwin_shot HELPER FILE [native]   a PNG of the whole workspace through KWin's
#                              org.kde.KWin.ScreenShot2 call, taken by HELPER
#                              (tests/kwin_screenshot.cpp): in points, or with "native" at the
#                              outputs' pixels (at scale 1.5, 1920x1080 points give 1920x1080, or
#                              2880x1620 native)
#   kwin_windows               one line a window: "CAPTION|WIDTHxHEIGHT|fullscreen or not", from a
#                              KWin script run over D-Bus (its print goes to KWin's log; KWin 6
#                              calls clientList windowList)
#   in_session / exec_in_session COMMAND...   as tools/wayland_session.sh says
#   kwin_stop
# KWin offers neither a virtual keyboard nor its fake input to clients here, so nothing types.
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"
kwin_start() {
    local folder=$1 size=${2:-1280x720} count=${3:-1} scale=${4:-1}
    session_prepare "$folder"
    mkdir -p "$folder/kwin"
    cp /usr/bin/kwin_wayland "$folder/kwin/kwin_wayland"
    chmod -R a+rX "$folder/kwin"
    session_bus_start
    exec_in_session env KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$folder/kwin/kwin_wayland" \
        --virtual --width "${size%x*}" --height "${size#*x}" --output-count "$count" --scale "$scale" --socket wayland-1 \
        --no-lockscreen --no-global-shortcuts >"$folder/kwin.log" 2>&1 &
    compositor=$!
    session_wait KWin "$folder/kwin.log" || return 1
    # The socket comes before KWin's D-Bus services.
    for _ in $(seq 100); do
        kwin_call /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.kde.KWin |
            grep -q true && return 0
        sleep 0.1
    done
    echo "KWin did not take its D-Bus name:" >&2
    cat "$folder/kwin.log" >&2
    return 1
}

# kwin_call PATH INTERFACE.METHOD ARGUMENTS...: dbus-send's words; the bus itself for its own path.
kwin_call() {
    local destination=org.kde.KWin
    [ "$1" = /org/freedesktop/DBus ] && destination=org.freedesktop.DBus
    in_session dbus-send --session --print-reply --dest="$destination" "$@" 2>/dev/null
}

kwin_can_shoot() {
    kwin_call /org/kde/KWin/ScreenShot2 org.freedesktop.DBus.Introspectable.Introspect |
        grep -q org.kde.KWin.ScreenShot2
}

kwin_shot() { # kwin_shot HELPER FILE [native]
    cp "$1" "$session_folder/kwin/screenshot"
    chmod a+rx "$session_folder/kwin/screenshot"
    in_session "$session_folder/kwin/screenshot" "$session_folder/home/shot.ppm" ${3:+"$3"} &&
        convert "$session_folder/home/shot.ppm" "$2"
}

kwin_windows() {
    local script="$session_folder/kwin/windows.js" mark
    mark="windows-$RANDOM"
    cat >"$script" <<SCRIPT
var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
print("$mark " + windows.map(function (window) {
    return window.caption + "|" + window.bufferGeometry.width + "x" + window.bufferGeometry.height +
        "|" + (window.fullScreen ? "fullscreen" : "not fullscreen");
}).join("\t"));
SCRIPT
    chmod a+r "$script"
    kwin_call /Scripting org.kde.kwin.Scripting.loadScript string:"$script" string:"$mark" \
        >/dev/null
    kwin_call /Scripting org.kde.kwin.Scripting.start >/dev/null
    for _ in $(seq 50); do
        grep -q "$mark" "$session_folder/kwin.log" && break
        sleep 0.1
    done
    kwin_call /Scripting org.kde.kwin.Scripting.unloadScript string:"$mark" >/dev/null
    grep "$mark" "$session_folder/kwin.log" | tail -n 1 | sed "s/^.*$mark //" | tr '\t' '\n'
}

kwin_stop() { session_stop; }
