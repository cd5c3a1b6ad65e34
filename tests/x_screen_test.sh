#!/usr/bin/env bash
# The fullscreen saver keeps its screen on X: under a window manager (openbox) a window another
# program maps over it neither takes its keys and clicks nor stays above it; the screen's own size
# changes, which make the X server move the pointer, do not end it, while a real move after them
# does; nothing is drawn while the saver, fullscreen, windowed or in a daemon's window, is covered
# or the server's own screen saver blanks the screen, and the picture is back as soon as it is
# seen.
#   x_screen_test.sh PATH_TO_ORVALEN PATH_TO_POPUP_WINDOW PATH_TO_HANDOVER
set -u
source "$(dirname "$0")/script_helpers.sh"
source "$(dirname "$0")/../tools/xvfb.sh"
require Xvfb xdpyinfo xdotool xrandr xprop xset import convert openbox fc-cache
program=$(realpath "$1")
popup_program=$(realpath "$2")
handover=$(realpath "$3")
manager=""
popup=""
keeper=""
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; [ -n "$popup" ] && kill "$popup" 2>/dev/null
      [ -n "$keeper" ] && kill "$keeper" 2>/dev/null
      [ -n "$manager" ] && kill "$manager" 2>/dev/null; xvfb_stop; rm -rf "$work"' EXIT

# Starts the saver (fullscreen, as xautolock or xss-lock do, unless words are given), and waits
# for its window.
start_saver() { # start_saver [WORDS...]
    "$program" "$@" >/dev/null 2>"$work/err" &
    saver=$!
    timeout 10 xdotool search --sync --onlyvisible --name 'Orvalen' >/dev/null ||
        fail "the saver opened no window: $(cat "$work/err")"
}
# Ends what the saver left running, by its PID.
stop_saver() { [ -n "$saver" ] && { kill "$saver" 2>/dev/null; wait "$saver" 2>/dev/null; saver=""; }; }
# Maps another program's window over the saver (popup_window's words), and waits until it shows.
map_popup() {
    "$popup_program" "$@" >"$work/popup" 2>&1 &
    popup=$!
    for _ in $(seq 100); do grep -q mapped "$work/popup" && break; sleep 0.1; done
    grep -q mapped "$work/popup" || fail "the other window was not mapped: $(cat "$work/popup")"
}
# As wait_end, for a saver that may already have ended: then code says so, and no check of an
# ending passes on an earlier one's status.
wait_saver() { if [ -n "$saver" ]; then wait_end "$1"; else code="ended before"; fi; }
stop_popup() { [ -n "$popup" ] && { kill "$popup" 2>/dev/null; wait "$popup" 2>/dev/null; popup=""; }; }

echo "== a window mapped over the saver under a window manager"
xvfb_start 1920x1080x24 || { echo "FAILED: Xvfb did not start"; exit 1; }
# Where the font caches miss a folder (a machine just set up, whose fonts came after fontconfig's
# own run), openbox scans the fonts itself as it draws a window's frame, for half a minute or
# more, and maps nothing meanwhile; fc-cache writes the caches in a fraction of a second.
fc-cache
openbox --sm-disable >"$work/openbox" 2>&1 &
manager=$!
# Its first start on a machine may build the font cache first.
for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" ||
    fail "openbox came up on $DISPLAY: $(kill -0 "$manager" 2>/dev/null && echo running || echo ended) $(cat "$work/openbox")"
# openbox maps a window only once it has read its settings and fonts, which on a machine's first
# start may take many seconds more: one window is mapped and closed first.
"$popup_program" >"$work/popup" 2>&1 &
popup=$!
for _ in $(seq 600); do grep -q mapped "$work/popup" && break; sleep 0.1; done
grep -q mapped "$work/popup" || fail "openbox maps a window: $(cat "$work/popup")"
stop_popup
# 3 s in, another program maps a 640x400 window, which openbox focuses and puts on top; then the
# user comes back and presses a key, or clicks.
for what in "space:key space" "Return:key Return" "Escape:key Escape" "a:key a" "click:click 1"; do
    xdotool mousemove 400 300
    start_saver
    sleep 3
    map_popup
    sleep 1.5
    import -window root "$work/screen.png" 2>/dev/null
    # Inside the other window's frame, which is plain white; the plate is dark there.
    seen=$(look "$work/screen.png" 600x300+120+160)
    echo "$seen" | awk '{ exit !($2 < 0.5) }' &&
        pass "the saver stays above the window mapped over it (${what%%:*})" ||
        fail "the saver stays above the window mapped over it (${what%%:*}): $seen"
    xdotool ${what#*:}
    wait_end 3
    expect "${what#*:} with a window mapped over the saver ends it, status 0" "$code" 0
    stop_saver
    expect "and the window over it heard nothing (${what%%:*})" "$(grep -v mapped "$work/popup")" ""
    stop_popup
done
# The windowed saver leaves the desktop its input: the window mapped over it has the keyboard.
xdotool mousemove 400 300
start_saver --windowed
sleep 2
map_popup
sleep 1
xdotool key a
sleep 1
expect "the windowed saver leaves the keys to the focused window" "$(grep -v mapped "$work/popup")" key
wait_end 0.1
expect "and runs on" "$code" running
stop_saver
stop_popup
kill "$manager"
wait "$manager" 2>/dev/null
manager=""
xvfb_stop

echo "== the screen's own size changes move the pointer"
xvfb_start 1920x1080x24 || { echo "FAILED: Xvfb did not start"; exit 1; }
xrandr --newmode 800x600 0 800 0 0 0 600 0 0 0 && xrandr --addmode screen 800x600
xrandr | grep -q "^ *1920x1080 " || { xrandr --newmode 1920x1080 0 1920 0 0 0 1080 0 0 0 && xrandr --addmode screen 1920x1080; }
pointer() { xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1,\2/'; }
# A projector unplugged: the screen shrinks from 1920x1080 to 800x600 under the pointer.
xdotool mousemove 5 5
start_saver
sleep 2
xdotool mousemove 1500 900   # the reference, once the saver is armed
sleep 0.5
xrandr --output screen --mode 800x600 --fb 800x600
expect "the server moved the pointer into the shrunk screen" "$(pointer)" 799,599
wait_end 2
expect "the shrink leaves the saver running" "$code" running
xdotool mousemove 780 580
wait_saver 3
expect "a real move after the shrink ends it, status 0" "$code" 0
stop_saver
# Many changes one after another, the pointer in the middle of the larger screen.
xrandr --output screen --mode 1920x1080 --fb 1920x1080
start_saver
sleep 2
xdotool mousemove 960 540
sleep 0.5
for change in $(seq 2 2 200); do
    xrandr --output screen --mode 800x600 --fb 800x600
    xrandr --output screen --mode 1920x1080 --fb 1920x1080
    kill -0 "$saver" 2>/dev/null || { echo "the saver ended by change $change"; break; }
done
expect "the server moved the pointer as the screen shrank" "$(pointer)" 799,540
wait_end 2
expect "200 changes of the screen leave the saver running" "$code" running
# A move that lies on the smaller screen too, so that it is heard whichever size the saver's
# window was last opened at.
xdotool mousemove 780 540
wait_saver 3
expect "a real move after them ends it, status 0" "$code" 0
stop_saver
xvfb_stop

echo "== nothing drawn where nobody sees"
# What the saver sends the X server, as its write calls a second over 2 s: every frame drawn is
# one at least (30 a second, but a pass late on a busy machine makes 29 or fewer in a count);
# asking RandR twice a second is a few. So a saver that draws makes at least `drawing`, and one
# that draws nothing fewer than `idle`.
drawing=25 idle=15
writes_per_second() {
    local before after
    before=$(awk '/syscw/ {print $2}' "/proc/$saver/io")
    sleep 2
    after=$(awk '/syscw/ {print $2}' "/proc/$saver/io")
    echo $(((after - before) / 2))
}
# Nobody sees the saver: a window over the whole screen (a locker, another fullscreen program), or
# the X server's own screen saver blanking the screen; and the screen seen again.
hide() { # hide covered|blanked
    if [ "$1" = covered ]; then map_popup --cover; else xset s activate; fi
}
reveal() { # reveal covered|blanked
    if [ "$1" = covered ]; then stop_popup; else xset s reset; fi
}
xvfb_start 1920x1080x24 || { echo "FAILED: Xvfb did not start"; exit 1; }
for how in "covered:key a" "blanked:mousemove 600 400"; do
    name=${how%%:*}
    xdotool mousemove 400 300
    start_saver
    sleep 2
    xdotool mousemove 401 300   # the reference
    seen=$(writes_per_second)
    hide "$name"
    sleep 0.5
    unseen=$(writes_per_second)
    [ "$unseen" -lt "$idle" ] && [ "$seen" -ge "$drawing" ] &&
        pass "$name, nothing is drawn ($unseen writes a second, $seen when seen)" ||
        fail "$name, nothing is drawn: $unseen writes a second, $seen when seen"
    reveal "$name"
    sleep 0.2   # a few passes
    import -window root "$work/back.png" 2>/dev/null
    expect_picture "once seen again ($name) the picture is back at once" "$work/back.png" 1920x1080+0+0
    again=$(writes_per_second)
    [ "$again" -ge "$drawing" ] && pass "and drawn again ($again writes a second)" ||
        fail "drawn again once seen ($name): $again writes a second"
    # The ending rules hold while nothing is drawn.
    hide "$name"
    sleep 0.5
    xdotool ${how#*:}
    wait_saver 3
    expect "while $name, ${how#*:} ends the saver, status 0" "$code" 0
    stop_saver
    reveal "$name"
done
# The windowed saver too.
xdotool mousemove 5 5
start_saver --windowed
sleep 2
seen=$(writes_per_second)
map_popup --cover
sleep 0.5
unseen=$(writes_per_second)
[ "$unseen" -lt "$idle" ] && [ "$seen" -ge "$drawing" ] &&
    pass "the windowed saver covered draws nothing ($unseen writes a second, $seen when seen)" ||
    fail "the windowed saver covered draws nothing: $unseen writes a second, $seen when seen"
stop_popup
sleep 0.2
# Its frames are one write each, 30 a second: a count of 2 s may hold a frame less.
again=$(writes_per_second)
[ "$again" -ge "$drawing" ] && pass "and draws again once seen ($again writes a second)" ||
    fail "the windowed saver draws again once seen: $again writes a second"
stop_saver
# A daemon's window (handover --keep, a window of 640 x 360 at 100,100 handed over as XScreenSaver
# does): nothing is drawn in it while nobody sees it, and once seen again the picture is back at
# once, moved on as far as a picture seen all along moves in as long: the motion's time went on.
# Its frames are one write each too. The daemon taking its window away still ends the saver.
handed=640x360+100+100
for name in covered blanked; do
    "$handover" --keep >"$work/keeper" 2>&1 &
    keeper=$!
    for _ in $(seq 50); do [ -s "$work/keeper" ] && break; sleep 0.1; done
    XSCREENSAVER_WINDOW=$(cat "$work/keeper") "$program" --root >/dev/null 2>"$work/err" &
    saver=$!
    sleep 2.5
    x_shot "$work/start.png"
    seen=$(writes_per_second)
    sleep 6
    x_shot "$work/before.png"
    hide "$name"
    sleep 0.5
    unseen=$(writes_per_second)
    sleep 5.5
    [ "$unseen" -lt "$idle" ] && [ "$seen" -ge "$drawing" ] &&
        pass "a daemon's window $name draws nothing ($unseen writes a second, $seen when seen)" ||
        fail "a daemon's window $name draws nothing: $unseen writes a second, $seen when seen"
    reveal "$name"
    sleep 0.2   # a few passes
    x_shot "$work/back.png"
    expect_picture "a daemon's window seen again ($name): the picture is back at once" \
        "$work/back.png" "$handed"
    # The view's motion in 8 s is several times what 0.3 s of it and the stars' twinkle change.
    moved_seen=$(likeness "$work/before.png" "$handed" "$work/start.png[$handed]")
    moved_unseen=$(likeness "$work/back.png" "$handed" "$work/before.png[$handed]")
    is_number "$moved_seen" && is_number "$moved_unseen" &&
        awk -v seen="$moved_seen" -v unseen="$moved_unseen" \
            'BEGIN { exit !(seen > 0 && unseen >= 0.5 * seen) }' &&
        pass "and the motion kept time ($name: moved $moved_unseen in 8 s unseen, $moved_seen seen)" ||
        fail "the motion kept time ($name): moved $moved_unseen in 8 s unseen, $moved_seen seen"
    again=$(writes_per_second)
    [ "$again" -ge "$drawing" ] && pass "and it draws again ($name, $again writes a second)" ||
        fail "a daemon's window draws again once seen ($name): $again writes a second"
    hide "$name"
    sleep 0.5
    kill "$keeper"
    wait "$keeper" 2>/dev/null
    keeper=""
    wait_saver 1
    expect "while $name, the daemon taking its window away ends the saver, status 0" "$code" 0
    expect "and it says nothing ($name)" "$(cat "$work/err")" ""
    stop_saver
    reveal "$name"
done
xvfb_stop

finish
