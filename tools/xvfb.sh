# An X server of the caller's own, for the test and watch scripts. Source it, then
#   xvfb_start [SCREEN]     SCREEN as Xvfb's -screen takes it, default 1920x1080x24
#   xvfb_stop
# xvfb_start exports DISPLAY (the first free number from 90 on) and sets xvfb_pid; it returns
# non-zero, with Xvfb's own words, when the server does not come up within 10 s.
xvfb_start() {
    local screen=${1:-1920x1080x24} number log
    for number in $(seq 90 199); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
    done
    export DISPLAY=":$number"
    log=$(mktemp)
    # -noreset: the server keeps its state (monitors made with xrandr) between clients.
    Xvfb "$DISPLAY" -screen 0 "$screen" -nolisten tcp -noreset >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && { rm -f "$log"; return 0; }
        sleep 0.1
    done
    echo "Xvfb did not start on $DISPLAY:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
}

xvfb_stop() {
    [ -n "${xvfb_pid:-}" ] || return 0
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}
