#!/usr/bin/env bash
# The fullscreen saver on other X desktops: 16, 15 and 30-bit screens, two and three RandR
# monitors, mirrored and enclosed ones, monitors made and removed while it runs, the screen
# itself grown and shrunk (a laptop docked and undocked), a turn of the mouse wheel, an X server
# that goes away (also while the plate loads), two savers on one display, and no display at all.
#   desktops_test.sh PATH_TO_ORVALEN PATH_TO_IO_SEAMS
set -u
source "$(dirname "$0")/script_helpers.sh"
program=$(realpath "$1")
io_seams=$(realpath "$2")
source "$(dirname "$0")/../tools/xvfb.sh"
require Xvfb xdpyinfo xdotool xwininfo xrandr import convert compare bc
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; xvfb_stop; rm -rf "$work"' EXIT

# Starts the saver with the given words, gives it time to draw, and takes a screenshot.
start_and_shoot() {
    xdotool mousemove 5 5
    "$program" "$@" >/dev/null 2>"$work/err" &
    saver=$!
    sleep 2.5
    x_shot "$work/screen.png"
}
# One check: a part of the last screenshot shows the picture.
expect_shot_picture() { expect_picture "$1" "$work/screen.png" "$2"; }
end_with_key() {
    xdotool mousemove 400 300 && sleep 0.3 && xdotool key a
    wait_end 5
}

echo "== screens of other depths"
for depth in 16 15 30; do
    xvfb_start "1280x720x$depth" || { fail "Xvfb at depth $depth"; continue; }
    start_and_shoot
    expect_shot_picture "a $depth-bit screen shows the picture" 1280x720+0+0
    end_with_key
    expect "a key ends the saver on a $depth-bit screen" "$code" 0
    xvfb_stop
done

echo "== a daemon's window on an 8-bit screen, whose pixels the saver cannot draw"
xvfb_start 640x480x8 || exit 1
XSCREENSAVER_WINDOW=$(xwininfo -root | awk '/Window id:/ {print $4}') timeout 10 "$program" \
    >/dev/null 2>"$work/err"
expect "an 8-bit window ends the saver with status 2" "$?" 2
expect "an 8-bit window says one line" "$(wc -l <"$work/err")" 1
xvfb_stop

echo "== the mouse wheel"
xvfb_start 1280x720x24 || exit 1
for words in "" "--windowed"; do
    start_and_shoot $words
    xdotool mousemove 400 300 && sleep 0.3 && xdotool click 5
    wait_end 5
    expect "a turn of the wheel ends the saver ($words)" "$code" 0
done

echo "== the output turned off under the saver"
# SDL then asks RandR about a CRTC that is gone; X's refusal is no reason to end.
start_and_shoot
xrandr --output screen --off 2>/dev/null
sleep 1
end_with_key
expect "a key after the output went off ends the saver with status 0" "$code" 0
expect "and it says nothing" "$(cat "$work/err")" ""
xvfb_stop
xvfb_start 1280x720x24 || exit 1

echo "== the X server goes away"
start_and_shoot --windowed
xvfb_stop
wait_end 5
expect "losing the display ends the saver with status 2" "$code" 2
expect "losing the display says one line" "$(cat "$work/err")" "lost the connection to the display $DISPLAY"

echo "== the X server goes away while the plate loads"
# Each read of the plate waits 20 ms, so the load lasts seconds; the decoder's words are kept
# aside meanwhile, and the line must still reach standard error.
xvfb_start 1280x720x24 || exit 1
install_program "$work/slow" "$program"
LD_PRELOAD="$io_seams" ORVALEN_SLOW_PLATE_MS=20 ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
    "$work/slow/orvalen" >/dev/null 2>"$work/err" &
saver=$!
timeout 10 xdotool search --sync --onlyvisible --name 'Orvalen' >/dev/null
sleep 0.5
lost=$DISPLAY
xvfb_stop
wait_end 5
expect "losing the display during the load ends the saver with status 2" "$code" 2
expect "and says one line" "$(cat "$work/err")" "lost the connection to the display $lost"
rm -rf "$work/slow"

echo "== two savers on one display"
# An idle daemon may start a second saver over the first: a key ends the one on top, and the
# next the one below, which then has the keyboard.
xvfb_start 1280x720x24 || exit 1
xdotool mousemove 400 300
"$program" >/dev/null 2>"$work/err" &
below=$!
timeout 10 xdotool search --sync --onlyvisible --name 'Orvalen' >/dev/null
sleep 1
"$program" >/dev/null 2>"$work/err-top" &
saver=$!
sleep 2.5
xdotool key a
wait_end 3
expect "a key ends the saver on top" "$code" 0
saver=$below
xdotool key a
wait_end 3
[ "$code" = running ] && { kill "$saver"; wait "$saver"; saver=""; }
expect "the next key ends the one below" "$code" 0
expect "and neither says anything" "$(cat "$work/err" "$work/err-top")" ""
xvfb_stop

echo "== no display at all"
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$program" >/dev/null 2>"$work/err"
expect "no display ends with status 2" "$?" 2
expect "no display says exactly one line" "$(wc -l <"$work/err")" 1

echo "== monitors"
# Compares two parts of the last screenshot; prints how many pixels differ.
differing() { # differing GEOMETRY GEOMETRY
    rm -f "$work/a.png" "$work/b.png"
    convert "$work/screen.png" -crop "$1" +repage "$work/a.png"
    convert "$work/screen.png" -crop "$2" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1
}
for layout in "two 2560x720 1280" "three 2400x600 800"; do
    set -- $layout
    name=$1 size=$2 width=$3
    height=${size#*x}
    xvfb_start "${size}x24" || { fail "Xvfb for $name monitors"; continue; }
    count=$((${size%x*} / width))
    for i in $(seq 0 $((count - 1))); do
        output=none
        [ "$i" = 0 ] && output=screen
        xrandr --setmonitor "M$i" "$width/300x$height/200+$((i * width))+0" "$output" >/dev/null
    done
    expect "$name monitors made" "$(xrandr --listmonitors | head -n 1)" "Monitors: $count"
    start_and_shoot
    for i in $(seq 0 $((count - 1))); do
        expect_shot_picture "monitor $((i + 1)) of $name shows the picture" "${width}x${height}+$((i * width))+0"
    done
    # Equal monitors show the same picture: each is a whole view, not a part of one wide view.
    expect "monitors 1 and 2 of $name match" "$(differing "${width}x${height}+0+0" "${width}x${height}+${width}+0")" 0
    [ -n "${SCREENSHOT:-}" ] && cp "$work/screen.png" "$SCREENSHOT-$name.png"
    # A move across the seam is measured on the desktop: from 3 pixels left of it (the
    # reference) to 3 right of it is 6, and one more is 7.
    xdotool mousemove $((width - 3)) 300
    sleep 0.3
    xdotool mousemove $((width + 3)) 300
    wait_end 3
    [ "$(xdotool search --onlyvisible --name 'Orvalen' | wc -l)" -ge 1 ] ||
        fail "the saver on $name opened no window"
    expect "a move of 6 pixels across the seam leaves it running ($name)" "$code" running
    xdotool mousemove $((width + 4)) 300
    wait_end 3
    expect "a move of 7 pixels across the seam ends it ($name)" "$code" 0
    xvfb_stop
done

echo "== monitors inside others"
# How much two columns of the last screenshot differ, as compare's normalised mean error.
column_step() { # column_step X1 X2 HEIGHT
    rm -f "$work/a.png" "$work/b.png"
    convert "$work/screen.png" -crop "1x$3+$1+0" +repage "$work/a.png"
    convert "$work/screen.png" -crop "1x$3+$2+0" +repage "$work/b.png"
    compare -metric MAE "$work/a.png" "$work/b.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/'
}
# Whether the step between columns x - 1 and x is below three times the steps beside it: a view
# that ends at x leaves a seam there many times the picture's own steps.
expect_no_seam() { # expect_no_seam NAME X HEIGHT
    local at before after
    at=$(column_step $(($2 - 1)) "$2" "$3")
    before=$(column_step $(($2 - 3)) $(($2 - 2)) "$3")
    after=$(column_step $(($2 + 1)) $(($2 + 2)) "$3")
    if [ "$(echo "$at < 1.5 * ($before + $after)" | bc -l)" = 1 ]; then
        pass "$1 (step $at beside $before and $after)"
    else
        fail "$1: the step at column $2 is $at, beside $before and $after"
    fi
}
xvfb_start 1280x720x24 || exit 1
# A projector mirroring the laptop's top left corner: both show one picture.
xrandr --setmonitor PROJ 800/211x600/158+0+0 none >/dev/null
expect "a mirrored monitor made" "$(xrandr --listmonitors | head -n 1)" "Monitors: 2"
start_and_shoot
expect_shot_picture "the laptop's screen shows the picture" 1280x720+0+0
expect_no_seam "no seam at the mirrored monitor's edge" 800 600
end_with_key
expect "a key ends the saver over a mirrored monitor" "$code" 0
xvfb_stop
xvfb_start 2560x720x24 || exit 1
# Two monitors and one covering both: one view, so the halves differ as one wide picture's do.
xrandr --setmonitor LEFT 1280/338x720/190+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1280/338x720/190+1280+0 none >/dev/null
xrandr --setmonitor ALL 2560/676x720/190+0+0 none >/dev/null
expect "three monitors made, one around the others" "$(xrandr --listmonitors | head -n 1)" "Monitors: 3"
start_and_shoot
expect_shot_picture "the covering monitor shows the picture" 2560x720+0+0
expect_no_seam "no seam between the covered monitors" 1280 720
[ "$(differing 1280x720+0+0 1280x720+1280+0)" -gt 100000 ] && pass "the halves are two parts of one view" ||
    fail "the halves match: the covered monitors got views of their own"
end_with_key
expect "a key ends the saver over enclosed monitors" "$code" 0
xvfb_stop

echo "== the screen's own size changes while the saver runs"
# Docking a laptop: its 1280x720 screen grows to 2560x720 over two monitors; undocking it
# shrinks the screen back. The saver's window follows the screen, each monitor a whole view.
xvfb_start 2560x720x24 || exit 1
xrandr --newmode 1280x720 0 1280 0 0 0 720 0 0 0 && xrandr --addmode screen 1280x720 &&
    xrandr --output screen --mode 1280x720 --fb 1280x720
expect "the laptop's screen made" "$(xdpyinfo | awk '/dimensions:/ {print $2}')" 1280x720
# The saver's window's size, as X has it.
window_size() {
    local id
    id=$(xdotool search --onlyvisible --name 'Orvalen' | head -n 1)
    xwininfo -id "$id" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}
# The pointer rests where the wider screen's right half will be, the first motion the saver sees
# once it runs.
xdotool mousemove 1275 300
"$program" >/dev/null 2>"$work/err" &
saver=$!
sleep 2.5
xrandr --output screen --mode 2560x720 --fb 2560x720
xrandr --setmonitor LEFT 1280/338x720/190+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1280/338x720/190+1280+0 none >/dev/null
sleep 1.5
expect "the grown screen is covered by the saver's window" "$(window_size)" 2560x720
# The screen may be read between the new mode and its monitors, as one 2560x720 view, larger
# than the plate was loaded for: the picture then waits for the plate to load again.
for _ in $(seq 20); do
    x_shot "$work/screen.png"
    shows_picture "$work/screen.png" 1280x720+1280+0 && break
    sleep 0.5
done
expect_shot_picture "its right half shows the picture" 1280x720+1280+0
expect "its two monitors get equal views" "$(differing 1280x720+0+0 1280x720+1280+0)" 0
# A move that lies wholly on the new part of the screen is heard.
xdotool mousemove 1900 300
sleep 0.3
xdotool mousemove 1907 300
wait_end 3
expect "a move of 7 pixels on the new part of the screen ends the saver" "$code" 0
[ "$code" = running ] && { kill "$saver"; wait "$saver"; saver=""; }
expect "and leaves the screen at its new size" "$(xdpyinfo | awk '/dimensions:/ {print $2}')" 2560x720
start_and_shoot
xrandr --delmonitor RIGHT >/dev/null
xrandr --delmonitor LEFT >/dev/null
xrandr --output screen --mode 1280x720 --fb 1280x720
sleep 1.5
x_shot "$work/screen.png"
expect "the shrunk screen gets a window of its size" "$(window_size)" 1280x720
expect_shot_picture "which shows the picture" 1280x720+0+0
end_with_key
expect "a key ends the saver after the screen changed" "$code" 0
expect "and leaves the screen at its new size" "$(xdpyinfo | awk '/dimensions:/ {print $2}')" 1280x720
expect "and it says nothing" "$(cat "$work/err")" ""
xvfb_stop

echo "== monitors made and removed while the saver runs"
xvfb_start 2560x720x24 || exit 1
start_and_shoot
expect_shot_picture "one wide monitor shows the picture" 2560x720+0+0
xrandr --setmonitor LEFT 1280/338x720/190+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1280/338x720/190+1280+0 none >/dev/null
sleep 1.5
x_shot "$work/screen.png"
expect_shot_picture "the second monitor made while running shows the picture" 1280x720+1280+0
expect "two monitors made while running get equal views" \
    "$(differing 1280x720+0+0 1280x720+1280+0)" 0
xrandr --delmonitor RIGHT >/dev/null
xrandr --delmonitor LEFT >/dev/null
sleep 1.5
x_shot "$work/screen.png"
expect_no_seam "with the monitors removed, one view again: no seam" 1280 720
[ "$(differing 1280x720+0+0 1280x720+1280+0)" -gt 100000 ] &&
    pass "with the monitors removed, the halves are two parts of one view" ||
    fail "the halves still match after the monitors were removed"
end_with_key
expect "a key ends the saver after the monitors changed" "$code" 0
expect "and it says nothing" "$(cat "$work/err")" ""
xvfb_stop

finish
