#!/usr/bin/env bash
# The saver inside the window a screensaver daemon hands over: a window handed over by a small
# helper, then the real XScreenSaver (one and two monitors) and XSecureLock under Xvfb.
#   daemon_test.sh PATH_TO_ORVALEN PATH_TO_HANDOVER PATH_TO_X_RACES_LIBRARY
# The daemons refuse to run savers as root, so as root they run as the user nobody.
set -u
source "$(dirname "$0")/script_helpers.sh"
source "$(dirname "$0")/../tools/xvfb.sh"
require Xvfb xdpyinfo xdotool xwininfo xrandr import convert compare bc setpriv pgrep \
    xscreensaver xscreensaver-command xsecurelock
chmod 755 "$work"
daemon=""
keeper=""
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
    [ -n "$keeper" ] && kill "$keeper" 2>/dev/null
    pkill -f "$work/program/orvalen" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT

# The program and its plate where any user can run them.
install_program "$work/program" "$1"
mkdir "$work/home"
program="$work/program/orvalen"
handover=$(realpath "$2")
[ "$(id -u)" -eq 0 ] && chown nobody "$work/home"
# In the background (user_exec ... &): exec, so $! is the command's own PID.
user_exec() { exec_as_nobody env HOME="$work/home" DISPLAY="$DISPLAY" "$@"; }
user() { (user_exec "$@"); }

savers() { pgrep -f "^$program" | wc -l; }
# Waits up to $1 seconds for every saver to end; prints how long it took.
wait_savers_gone() {
    local start=$(date +%s.%N)
    for _ in $(seq $(($1 * 20))); do
        [ "$(savers)" = 0 ] && break
        sleep 0.05
    done
    echo "$(date +%s.%N) - $start" | bc -l
}

xvfb_start 1920x1080x24 || exit 1

echo "== a window handed over"
if "$handover" "$program"; then pass "the handed-over window"; else fail "the handed-over window"; fi

echo "== races with the daemon"
if "$handover" --races "$(realpath "$3")" "$program"; then pass "the daemon's races"; else fail "the daemon's races"; fi

echo "== a variable that names no window, or one the saver cannot draw in"
root_id=$(xwininfo -root | awk '/Window id:/ {print $4}')
"$handover" --input-only >"$work/input-only" &
keeper=$!
for _ in $(seq 50); do [ -s "$work/input-only" ] && break; sleep 0.1; done
input_only=$(cat "$work/input-only")
# X ids have 29 bits: 2^32 plus the root's id must not reach the root.
for value in "" "zero" "0x" "-5" "0x1" "$(((1 << 32) + root_id))" "$input_only"; do
    XSCREENSAVER_WINDOW="$value" timeout 10 "$program" >/dev/null 2>"$work/err"
    code=$?
    expect "XSCREENSAVER_WINDOW='$value' ends with status 2" "$code" 2
    expect "XSCREENSAVER_WINDOW='$value' says one line" "$(wc -l <"$work/err")" 1
done
kill "$keeper"
wait "$keeper" 2>/dev/null
keeper=""
grep -q "input-only" "$work/err" && pass "an input-only window is named as such" ||
    fail "an input-only window is named as such: $(cat "$work/err")"

echo "== XScreenSaver"
cat >"$work/home/.xscreensaver" <<SETTINGS
mode: one
selected: 0
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
programs: $program -root \\n
SETTINGS
chown --reference="$work/home" "$work/home/.xscreensaver"

# Starts xscreensaver, blanks the screen and waits for N savers.
xscreensaver_on() { # xscreensaver_on N
    user_exec xscreensaver -no-splash -verbose >"$work/xscreensaver.log" 2>&1 &
    daemon=$!
    xscreensaver_up "$daemon" "$work/xscreensaver.log"
    user xscreensaver-command -activate >/dev/null
    for _ in $(seq 100); do [ "$(savers)" = "$1" ] && break; sleep 0.1; done
    sleep 2
}
xscreensaver_off() {
    were=$(savers)  # the savers running before: the checks of their end mean nothing without
    xscreensaver_unblank "$work/xscreensaver.log"
    took=$(wait_savers_gone 5)
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    daemon=""
}

xscreensaver_on 1
expect "one saver for one monitor" "$(savers)" 1
expect_screen_picture "the screen shows the picture" "$work/shot.png" 1920x1080+0+0
x_shot "$work/first.png"
sleep 2
x_shot "$work/second.png"
moved=$(compare -metric AE "$work/first.png" "$work/second.png" null: 2>&1)
is_number "$moved" && awk -v n="$moved" 'BEGIN { exit !(n > 100) }' &&
    pass "the picture moves ($moved pixels changed)" ||
    fail "the picture moves: $moved pixels changed"
[ "$(savers)" = 1 ] && expect "the saver maps no window of its own" \
    "$(xwininfo -root -tree | grep -c 'Orvalen')" 0 || fail "no saver ran to map a window"
xscreensaver_off
[ "$were" = 1 ] && [ "$(echo "$took < 1" | bc -l)" = 1 ] &&
    pass "it ends within 1 s of XScreenSaver's SIGTERM ($took s)" ||
    fail "it ends within 1 s of XScreenSaver's SIGTERM: $were savers were running, ended in $took s"
grep -i "orvalen" "$work/xscreensaver.log" | grep -qiE "crash|exited|status" &&
    fail "xscreensaver saw the saver fail: $(grep -i orvalen "$work/xscreensaver.log")" ||
    pass "xscreensaver saw no failure"
xvfb_stop

echo "== XScreenSaver on two monitors side by side"
xvfb_start 2560x720x24 || exit 1
xrandr --setmonitor LEFT 1280/338x720/190+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1280/338x720/190+1280+0 none >/dev/null
expect "two monitors" "$(xrandr --listmonitors | head -n 1)" "Monitors: 2"
xscreensaver_on 2
expect "one saver for each monitor" "$(savers)" 2
for geometry in 1280x720+0+0 1280x720+1280+0; do
    expect_screen_picture "monitor $geometry shows the picture" "$work/shot.png" "$geometry"
done
[ -n "${SCREENSHOT:-}" ] && import -window root "$SCREENSHOT"
xscreensaver_off
expect "both savers end" "$were $(savers)" "2 0"
xvfb_stop

echo "== XSecureLock"
xvfb_start 1920x1080x24 || exit 1
# The first try to unlock is refused, the next accepted; no password is involved.
cat >"$work/program/auth_test" <<AUTH
#!/bin/sh
tries=\$(cat "$work/home/tries" 2>/dev/null || echo 0)
echo \$((tries + 1)) >"$work/home/tries"
[ "\$tries" -ge 1 ]
AUTH
chmod 755 "$work/program/auth_test"
user_exec env XSECURELOCK_SAVER="$program" XSECURELOCK_AUTH="$work/program/auth_test" \
    XSECURELOCK_SAVER_RESET_ON_AUTH_CLOSE=1 xsecurelock >"$work/xsecurelock.log" 2>&1 &
daemon=$!
for _ in $(seq 100); do [ "$(savers)" = 1 ] && break; sleep 0.1; done
sleep 2
expect "one saver" "$(savers)" 1
first=$(pgrep -f "^$program")
expect_screen_picture "the locked screen shows the picture" "$work/shot.png" 1920x1080+0+0
xdotool key a
sleep 2
expect "a refused try was made" "$(cat "$work/home/tries" 2>/dev/null)" 1
expect "the same saver runs on after the refused try" "$(pgrep -f "^$program")" "$first"
expect_screen_picture "the picture shows after the refused try" "$work/shot.png" 1920x1080+0+0
xdotool key b
took=$(wait_savers_gone 5)
for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
kill -0 "$daemon" 2>/dev/null && fail "the accepted try unlocks" || pass "the accepted try unlocks"
expect "the saver ends" "$(savers)" 0
wait "$daemon" 2>/dev/null
daemon=""

finish
