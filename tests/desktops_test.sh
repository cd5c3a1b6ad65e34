#!/usr/bin/env bash
# The fullscreen saver on other X desktops: 16, 15 and 30-bit screens, two and three RandR
# monitors, a turn of the mouse wheel, an X server that goes away, and no display at all.
#   desktops_test.sh PATH_TO_ORVALEN
set -u
source "$(dirname "$0")/script_helpers.sh"
program=$(realpath "$1")
source "$(dirname "$0")/../tools/xvfb.sh"
require Xvfb xdpyinfo xdotool xwininfo xrandr import convert compare bc
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; xvfb_stop; rm -rf "$work"' EXIT

# Starts the saver with the given words, gives it time to draw, and takes a screenshot.
start_and_shoot() {
    xdotool mousemove 5 5
    "$program" "$@" >/dev/null 2>"$work/err" &
    saver=$!
    sleep 2.5
    import -window root "$work/screen.png" 2>/dev/null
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

echo "== no display at all"
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$program" >/dev/null 2>"$work/err"
expect "no display ends with status 2" "$?" 2
expect "no display says exactly one line" "$(wc -l <"$work/err")" 1

echo "== monitors"
# Compares two parts of the last screenshot; prints how many pixels differ.
differing() { # differing GEOMETRY GEOMETRY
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

finish
