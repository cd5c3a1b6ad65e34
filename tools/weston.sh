# Weston (Debian 12's 10, Debian 13's 14) for the scripts that run the saver on Wayland: its
# headless backend (no seat), or its X11 backend as a window on the caller's X server (DISPLAY,
# e.g. from tools/xvfb.sh), where xdotool types into the window and the keys reach Wayland
# clients. Both draw with pixman and run with --debug, which lets any client take screenshots.
# Source it, then
#   weston_start FOLDER headless|x11 [WxH]   default 1280x720; sets compositor (Weston's PID) and
#                                 exports WAYLAND_DISPLAY; non-zero, with Weston's words, when
#                                 it does not come up within 20 s
#   weston_shot FILE              a PNG of the output (weston-screenshooter; on X11, import)
#   weston_key KEY                types a key (xdotool's names) into the X11 backend's window,
#                                 which has the X focus from the start
#   in_session / exec_in_session COMMAND...   as tools/wayland_session.sh says
#   weston_stop
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"
weston_start() {
    local folder=$1 backend=$2 size=${3:-1280x720} display=()
    session_prepare "$folder"
    mkdir -p "$folder/shots"
    [ "$(id -u)" -eq 0 ] && chown nobody "$folder/shots"
    weston_window=""
    [ "$backend" = x11 ] && display=(DISPLAY="$DISPLAY")
    exec_in_session env "${display[@]}" weston --backend="$backend-backend.so" --use-pixman \
        --width="${size%x*}" --height="${size#*x}" --idle-time=0 --socket=wayland-1 --debug \
        >"$folder/weston.log" 2>&1 &
    compositor=$!
    session_wait Weston "$folder/weston.log" || return 1
    if [ "$backend" = x11 ]; then
        for _ in $(seq 100); do
            # Its name is only in _NET_WM_NAME, which xdotool's search misses.
            weston_window=$(xwininfo -root -tree | awk '/"Weston Compositor/ {print $1; exit}')
            [ -n "$weston_window" ] && break
            sleep 0.1
        done
        # The window gets the X focus once, now, before any client is there: Weston takes the
        # keyboard from its focused client on every FocusOut of its window, and gives it back
        # only when it reads the FocusIn together with the KeymapNotify after it, which may come
        # apart; so a focus moved to the window while a client runs may leave that client
        # without the keyboard. The pointer rests inside the window.
        xdotool mousemove --window "$weston_window" 10 10 windowfocus --sync "$weston_window"
    fi
}

# On X11 the window's own pixels, as the X server has them. Headless, weston-screenshooter, which
# writes a file named after the moment into the folder it runs in; it reads the output as ARGB,
# so a client's XRGB8888 pixels whose unused byte is 0 come out black there.
weston_shot() { # weston_shot FILE
    if [ -n "${weston_window:-}" ]; then
        timeout 10 import -window "$weston_window" "$1"
        return
    fi
    rm -f "$session_folder"/shots/*.png
    (cd "$session_folder/shots" && in_session timeout 10 weston-screenshooter) || return 1
    mv "$(ls "$session_folder"/shots/*.png | head -n 1)" "$1"
}

# Typed to the X focus, the window's since weston_start, without moving it (see there).
weston_key() { # weston_key KEY
    xdotool key "$1"
}

weston_stop() { session_stop; }
