# Mutter (Debian 12's 43, Debian 13's 48) as a Wayland compositor for the scripts that run the
# saver on Wayland, on a D-Bus session bus of its own, without Xwayland: headless (--headless
# --virtual-monitor), or nested as a window on the caller's X server (DISPLAY, e.g. from
# tools/xvfb.sh), where the X server's screenshot shows what Mutter draws and xdotool types into
# it. Headless Mutter shows its
# outputs only through a PipeWire screen cast, which this machine lacks: no screenshot there.
# Source it, then
#   mutter_start FOLDER headless|nested [WxH]   default 1280x720; sets compositor (Mutter's PID)
#                              and exports WAYLAND_DISPLAY; non-zero, with Mutter's words, when
#                              it does not come up within 20 s
#   mutter_shot FILE           nested: a PNG of Mutter's window (ImageMagick's import)
#   mutter_key KEY             nested: types a key (xdotool's names) into Mutter's window
#   in_session / exec_in_session COMMAND...   as tools/wayland_session.sh says
#   mutter_stop
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"
mutter_start() {
    local folder=$1 mode=$2 size=${3:-1280x720} how=()
    session_prepare "$folder"
    session_bus_start
    if [ "$mode" = nested ]; then
        how=(DISPLAY="$DISPLAY" MUTTER_DEBUG_DUMMY_MODE_SPECS="$size" mutter --nested)
    else
        how=(mutter --headless --virtual-monitor "$size")
    fi
    exec_in_session env GIO_USE_VFS=local "${how[@]}" --wayland --no-x11 \
        --wayland-display wayland-1 >"$folder/mutter.log" 2>&1 &
    compositor=$!
    session_wait Mutter "$folder/mutter.log" || return 1
    if [ "$mode" = nested ]; then
        mutter_window=""
        for _ in $(seq 100); do
            # Its name is only in _NET_WM_NAME, which xdotool's search misses.
            mutter_window=$(xwininfo -root -tree | awk '$2 == "\"mutter\":" {print $1; exit}')
            [ -n "$mutter_window" ] && break
            sleep 0.1
        done
        # The pointer rests inside, so that a key typed later goes there.
        xdotool mousemove --window "$mutter_window" 10 10
    fi
}

mutter_shot() { # mutter_shot FILE
    timeout 10 import -window "$mutter_window" "$1"
}

mutter_key() { # mutter_key KEY
    xdotool windowfocus --sync "$mutter_window" key "$1"
}

mutter_stop() { session_stop; }
