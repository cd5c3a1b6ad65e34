# labwc (Debian 13's 0.8; the Raspberry Pi's desktop) on wlroots' headless backend (pixman, no
# input devices), for the scripts that run the saver on Wayland. Source it, then
#   labwc_start FOLDER [WxH [SCALE]]   one output of WxH pixels (default 1280x720) at SCALE
#                              (default 1), set through wlr-output-management with wlr-randr;
#                              sets compositor (labwc's PID) and exports WAYLAND_DISPLAY; non-zero,
#                              with labwc's words, when it does not come up within 20 s
#   labwc_output ARGUMENTS...  wlr-randr's words for its output (--off, --on, --scale 2, ...)
#   labwc_shot FILE            a PNG of the output (grim)
#   labwc_key KEY              types a key (wtype, through the virtual keyboard labwc offers)
#   in_session / exec_in_session COMMAND...   as tools/wayland_session.sh says
#   labwc_stop
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"
labwc_start() {
    local folder=$1 size=${2:-1280x720} scale=${3:-1}
    session_prepare "$folder"
    # A configuration folder of its own, empty: labwc's defaults, not the machine's.
    mkdir -p "$folder/labwc"
    chmod 755 "$folder/labwc"
    exec_in_session env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        labwc -C "$folder/labwc" >"$folder/labwc.log" 2>&1 &
    compositor=$!
    session_wait labwc "$folder/labwc.log" || return 1
    labwc_output --custom-mode "$size" --scale "$scale" || {
        echo "labwc did not take the mode $size at scale $scale:" >&2
        cat "$folder/labwc.log" >&2
        return 1
    }
}

labwc_output() {
    local name
    name=$(in_session wlr-randr | awk 'NR == 1 {print $1}')
    in_session wlr-randr --output "$name" "$@"
}

labwc_shot() { # labwc_shot FILE
    in_session grim - >"$1"
}

labwc_key() { # labwc_key KEY
    in_session wtype -s 600 -k "$1"
}

labwc_stop() { session_stop; }
