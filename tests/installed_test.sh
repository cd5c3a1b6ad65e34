#!/usr/bin/env bash
# Orvalen as a user reaches it: the Debian package installed, then each desktop set up as the
# README tells, from a fresh account: MATE's screensaver with the theme picked, and XScreenSaver.
#   installed_test.sh PACKAGE.deb
# As root: it installs the package for the test and removes it after. The daemons run as the
# user nobody, under an X server of the test's own.
set -u
source "$(dirname "$0")/script_helpers.sh"
source "$(dirname "$0")/../tools/xvfb.sh"
require Xvfb xdpyinfo import convert compare bc setpriv dbus-run-session gsettings \
    mate-screensaver mate-screensaver-command xscreensaver xscreensaver-command
[ "$(id -u)" -eq 0 ] || { echo "FAILED: installing the package needs root"; exit 1; }
dpkg-query -W -f='${Status}' orvalen 2>/dev/null | grep -q "install ok installed" &&
    { echo "FAILED: orvalen is installed already; this test installs its own"; exit 1; }
package=$(realpath "$1")
chmod 755 "$work"
daemon=""
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
    pkill -KILL -u nobody -f '^/usr/libexec/xscreensaver/orvalen|^orvalen' 2>/dev/null
    xvfb_stop
    dpkg -r orvalen >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

dpkg -i "$package" >/dev/null || { echo "FAILED: the package does not install"; exit 1; }
# The pictures are compared with captures the installed program makes with its own plate.
picture_program=$(dpkg -L orvalen | grep -m 1 '/bin/orvalen$')
mkdir "$work/home"
chown nobody "$work/home"
# In the background (user_exec ... &): exec, so $! is the command's own PID.
user_exec() { exec_as_nobody env -i HOME="$work/home" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin "$@"; }
user() { (user_exec "$@"); }
savers() { pgrep -u nobody -f '^(/usr/libexec/xscreensaver/)?orvalen' | wc -l; }
# Waits up to 5 s for the savers to come (wanted: N) or go (wanted: 0); prints the seconds.
wait_savers() { # wait_savers N
    local start=$(date +%s.%N)
    for _ in $(seq 100); do
        [ "$(savers)" = "$1" ] && break
        sleep 0.05
    done
    echo "$(date +%s.%N) - $start" | bc -l
}
# The picture on the screen, and that it moves.
expect_moving_picture() { # expect_moving_picture WHERE
    expect_screen_picture "$1 shows the picture" "$work/first.png"
    [ -n "${SCREENSHOT:-}" ] && cp "$work/first.png" "$SCREENSHOT-$1.png"
    sleep 2
    x_shot "$work/second.png"
    local moved=$(compare -metric AE "$work/first.png" "$work/second.png" null: 2>&1)
    is_number "$moved" && awk -v n="$moved" 'BEGIN { exit !(n > 100) }' &&
        pass "$1: the picture moves ($moved pixels)" ||
        fail "$1: the picture moves: $moved pixels changed"
}
expect_quick() { # expect_quick NAME SECONDS
    [ "$(echo "$2 < 1" | bc -l)" = 1 ] && pass "$1 ($2 s)" || fail "$1: $2 s"
}

xvfb_start 1280x720x24 || exit 1

echo "== MATE"
# The README's steps, in a session bus of their own as a desktop login has.
cat >"$work/mate.sh" <<'SESSION'
gsettings set org.mate.screensaver mode single
gsettings set org.mate.screensaver themes "['screensavers-orvalen']"
exec mate-screensaver --no-daemon
SESSION
chmod 644 "$work/mate.sh"
user_exec dbus-run-session -- bash -c "bash $work/mate.sh & echo \$! > $work/home/mate.pid;
    for _ in \$(seq 100); do mate-screensaver-command --query >/dev/null 2>&1 && break; sleep 0.1; done
    mate-screensaver-command --activate
    while [ ! -e $work/home/deactivate ]; do sleep 0.05; done
    mate-screensaver-command --deactivate
    touch $work/home/deactivated
    while [ ! -e $work/home/done ]; do sleep 0.05; done
    kill \$(cat $work/home/mate.pid)
    wait \$(cat $work/home/mate.pid)" >"$work/mate.log" 2>&1 &
daemon=$!
came=$(wait_savers 1)
expect "MATE starts one saver, the package's" "$(savers)" 1
sleep 1.5
expect_moving_picture "MATE"
touch "$work/home/deactivate"
for _ in $(seq 100); do [ -e "$work/home/deactivated" ] && break; sleep 0.05; done
expect_quick "MATE's saver is gone within 1 s of --deactivate" "$(wait_savers 0)"
# The session ends once MATE's daemon has: XScreenSaver will not start while another screensaver
# holds the display.
touch "$work/home/done"
wait "$daemon"
daemon=""
grep -qi "no command set" "$work/mate.log" && fail "MATE could not run the theme: $(cat "$work/mate.log")"

echo "== XScreenSaver, from a fresh account"
# Exactly the lines the README tells a fresh account to write.
cat >"$work/home/.xscreensaver" <<'SETTINGS'
mode:     one
selected: 0
programs: orvalen --root
SETTINGS
chown nobody "$work/home/.xscreensaver"
user_exec xscreensaver --no-splash --verbose >"$work/xscreensaver.log" 2>&1 &
daemon=$!
xscreensaver_up "$daemon" "$work/xscreensaver.log"
user xscreensaver-command -activate >/dev/null
wait_savers 1 >/dev/null
expect "XScreenSaver starts Orvalen" "$(savers)" 1
sleep 1.5
expect_moving_picture "XScreenSaver"
xscreensaver_unblank "$work/xscreensaver.log"
expect_quick "XScreenSaver's saver is gone within 1 s of its SIGTERM" "$(wait_savers 0)"
kill "$daemon" 2>/dev/null
wait "$daemon" 2>/dev/null
daemon=""

finish
