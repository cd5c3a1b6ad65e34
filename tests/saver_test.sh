#!/usr/bin/env bash
# The saver under a real X server: its window, and every way it ends.
#   saver_test.sh PATH_TO_ORVALEN PATH_TO_IO_SEAMS_LIBRARY PATH_TO_LARGE_PLATE
# Starts its own X server, so it runs anywhere.
set -u
source "$(dirname "$0")/script_helpers.sh"
require Xvfb xdpyinfo xdotool xwininfo import convert compare bc
program=$(realpath "$1")
io_seams=$(realpath "$2")
large_plate=$(realpath "$3")
source "$(dirname "$0")/../tools/xvfb.sh"
trap '[ -n "$saver" ] && kill -KILL "$saver" 2>/dev/null; kill -CONT "$xvfb_pid" 2>/dev/null
      xvfb_stop; rm -rf "$work"' EXIT

xvfb_start || { echo "FAILED: Xvfb did not start"; exit 1; }

# Starts the saver with the given words and waits for its window.
start() {
    xdotool mousemove 5 5
    "$program" "$@" >"$work/out" 2>"$work/err" &
    saver=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name 'Orvalen' | head -n 1)
}

stop() { kill -TERM "$saver" 2>/dev/null; wait "$saver" 2>/dev/null; }

# A "still running" check, which cannot pass for a saver that never started: it has a window.
expect_running() { # expect_running NAME
    wait_end 1
    if [ -z "$window" ]; then fail "$1: the saver opened no window"; else expect "$1" "$code" running; fi
}

# The window: title, size and place.
start --windowed
if [ -n "$window" ]; then
    info=$(xwininfo -id "$window")
    expect "window title" "$(xdotool getwindowname "$window")" "Orvalen — Kestavel"
    expect "window size" "$(echo "$info" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')" "1100x640"
    expect "window place" "$(echo "$info" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x "," y}')" "60,40"
    # The window shows the picture: not black, not one flat colour.
    sleep 1
    rm -f "$work/window.png"
    import -window "$window" "$work/window.png"
    [ -n "${SCREENSHOT:-}" ] && cp "$work/window.png" "$SCREENSHOT"
    expect_picture "the window shows the picture" "$work/window.png"
else
    fail "the windowed saver opened no window: $(cat "$work/err")"
fi
# A key ends it.
xdotool mousemove 400 300 && sleep 0.3 && xdotool key a
wait_end 5; expect "a key ends the saver with status 0" "$code" 0

# A window the window system makes smaller still gets whole frames, clipped, and no crash.
start --windowed
xdotool windowsize "$window" 700 400
sleep 1
expect_running "a shrunk window keeps the saver running"
rm -f "$work/shrunk.png"
import -window "$window" "$work/shrunk.png"
expect "a shrunk window keeps its size" "$(look "$work/shrunk.png" | cut -d' ' -f1)" 700x400
# Its frames are still the whole window's, of which it shows the top left corner.
expect_picture "a shrunk window still shows the picture" "$work/shrunk.png" "" \
    "$(picture_reference 1100x640)[700x400+0+0]"
xdotool mousemove 300 200 && sleep 0.3 && xdotool key a
wait_end 5; expect "a key ends the shrunk saver with status 0" "$code" 0

# A mouse button ends it.
start --WINDOWED
xdotool mousemove 400 300 && sleep 0.3 && xdotool click 1
wait_end 5; expect "a click ends the saver with status 0" "$code" 0

# Once armed, 6 pixels from the reference do not end it; 7 do.
start --windowed
xdotool mousemove 400 300
sleep 2
xdotool mousemove 401 300   # the reference
sleep 0.3
xdotool mousemove 407 306   # 6 on both axes
expect_running "a move of 6 pixels leaves it running"
xdotool mousemove 408 300   # 7 on x
wait_end 5; expect "a move of 7 pixels ends it with status 0" "$code" 0

# Moves before the first 0.6 s neither end it nor set the reference.
start --windowed
xdotool mousemove 400 300 mousemove 600 500 mousemove 200 100
expect_running "early moves leave it running"
# SIGTERM is a quit request: status 0.
kill -TERM "$saver"
wait_end 5; expect "SIGTERM ends it with status 0" "$code" 0

# Fullscreen at the desktop's resolution.
start
if [ -n "$window" ]; then
    expect "fullscreen size" "$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')" "1920x1080"
else
    fail "the fullscreen saver opened no window: $(cat "$work/err")"
fi
xdotool mousemove 400 300 && sleep 0.3 && xdotool key space
wait_end 5; expect "a key ends the fullscreen saver" "$code" 0

# The version line opens no display.
expect "version line" "$(DISPLAY= "$program" --windowed --version)" "Orvalen 1.0 — Kestavel"

# No plate beside the program: its message and status 1, in both saver modes.
mkdir "$work/alone" && cp "$program" "$work/alone/orvalen"
for words in "" "--windowed"; do
    "$work/alone/orvalen" $words >/dev/null 2>"$work/err"
    expect "missing plate status ($words)" "$?" 1
    expect "missing plate message ($words)" "$(cat "$work/err")" "plate.png not found beside the program"
done

# A plate that is a FIFO is refused at once, never opened (it would block the saver for ever).
mkdir "$work/fifo" && cp "$program" "$work/fifo/orvalen" && mkfifo "$work/fifo/plate.png"
"$work/fifo/orvalen" --windowed >/dev/null 2>"$work/err" &
saver=$!
wait_end 1
[ "$code" = running ] && stop
expect "a FIFO plate ends the windowed saver within a second, status 2" "$code" 2
expect "a FIFO plate says why" "$(cat "$work/err")" "the plate $work/fifo/plate.png is a FIFO, not a file"

# While the plate loads (made slow: each read of it waits 20 ms, so the shipped plate takes
# seconds on any machine), the saver still hears the user and its signals.
install_program "$work/slow" "$program"
# Starts the windowed saver beside the plate in FOLDER, each read of the plate waiting DELAY ms,
# and waits for its window.
start_loading() { # start_loading FOLDER DELAY
    xdotool mousemove 400 300   # over the window, which then has the keyboard
    LD_PRELOAD="$io_seams" ORVALEN_SLOW_PLATE_MS=$2 \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
        "$work/$1/orvalen" --windowed >/dev/null 2>"$work/err" &
    saver=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name 'Orvalen' | head -n 1)
}
# Waits up to SECONDS for the saver to end (then ends it), looking every hundredth of a second;
# took is how long after $sent it ended. Not in a subshell, like wait_end.
ended_within() { # ended_within SECONDS
    wait_end "$1" 0.01
    took=$(echo "$(date +%s.%N) - $sent" | bc -l | cut -c1-4)
    [ "$code" = running ] && stop
}
# Each of the ways in $ways (NAME:COMMAND), MOMENT s into the load of START_LOADING's plate, ends
# the saver within 0.5 s, status 0, saying nothing; WHEN names the moment in the checks.
expect_heard_loading() { # expect_heard_loading FOLDER DELAY MOMENT WHEN
    local what
    for what in "${ways[@]}"; do
        start_loading "$1" "$2"
        sleep "$3"
        kill -0 "$saver" 2>/dev/null || fail "the plate in $1 loaded in under $3 s: too fast to test"
        sent=$(date +%s.%N)
        eval "${what#*:}"
        ended_within 5
        expect "a ${what%%:*} $4 ends the saver, status 0" "$code" 0
        [ "$(echo "$took < 0.5" | bc -l)" = 1 ] && pass "within 0.5 s ($took s)" ||
            fail "a ${what%%:*} $4 ends it within 0.5 s: $took s"
        expect "and says nothing" "$(cat "$work/err")" ""
    done
}
ways=("key:xdotool key a" "button:xdotool click 1" "SIGTERM:kill -TERM \$saver"
    "SIGINT:kill -INT \$saver")
expect_heard_loading slow 20 0.5 "during a slow load"
# A move ends it once the load has taken 1.5 s; a move of 6 pixels does not.
start_loading slow 20
sleep 0.5
xdotool mousemove 406 306
sleep 2
expect_running "6 pixels during a slow load leave it loading"
xdotool mousemove 407 300
ended_within 5
expect "7 pixels during a slow load end it, status 0" "$code" 0
rm -rf "$work/slow"

# A large plate is read row by row, and between rows the saver still hears a key, a button or
# SIGTERM at every moment of the load. The 16000 x 9000 plate packs into a few megabytes, and
# each read of it waits 5 ms, so that its load lasts about three seconds on any machine.
mkdir "$work/large" && cp "$program" "$work/large/orvalen"
"$large_plate" "$work/large/plate.png" 16000x9000 || fail "large_plate wrote no plate"
ways=("key:xdotool key a" "button:xdotool click 1" "SIGTERM:kill -TERM \$saver")
for moment in 0.1 1 2.2; do
    expect_heard_loading large 5 "$moment" "$moment s into a large plate's load"
done
# The load that a larger view brings hears a key too: the fullscreen saver starts with four
# monitors of a quarter of the screen each, and once they go, the one view of the whole screen
# asks for finer levels than were kept, so the plate is loaded again.
xrandr --setmonitor Q0 960/254x540/143+0+0 screen >/dev/null
for i in 1 2 3; do
    xrandr --setmonitor "Q$i" "960/254x540/143+$((i % 2 * 960))+$((i / 2 * 540))" none >/dev/null
done
expect "four quarter monitors made" "$(xrandr --listmonitors | head -n 1)" "Monitors: 4"
xdotool mousemove 400 300
LD_PRELOAD="$io_seams" ORVALEN_SLOW_PLATE_MS=5 \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
    "$work/large/orvalen" >/dev/null 2>"$work/err" &
saver=$!
# The first frame: the screen no longer black, and like a capture of this plate at a quarter's
# size (the plate's bands are too fine at this size for the picture rule's spread).
quarter_reference=$(picture_program="$work/large/orvalen" picture_reference 960x540)
shows_plate() {
    local mean apart
    mean=$(look "$work/quarters.png" 960x540+0+0 | cut -d' ' -f2)
    apart=$(likeness "$work/quarters.png" 960x540+0+0 "$quarter_reference")
    picture_said="mean $mean, $apart from a capture"
    is_number "$mean" && is_number "$apart" && awk -v mean="$mean" -v apart="$apart" \
        -v most="$PICTURE_LIKENESS" 'BEGIN { exit !(mean > 0.08 && apart <= most) }'
}
for _ in $(seq 40); do
    x_shot "$work/quarters.png"
    shows_plate && break
    sleep 0.5
done
shows_plate && pass "the quarters show the plate ($picture_said)" ||
    fail "the quarters show the plate: $picture_said"
sleep 0.5
for i in 0 1 2 3; do xrandr --delmonitor "Q$i" >/dev/null; done
sleep 1.5   # the layout is read twice a second: the second load has begun
kill -0 "$saver" 2>/dev/null || fail "the saver ended when its monitors went"
sent=$(date +%s.%N)
xdotool key a
ended_within 5
expect "a key during the load a larger view brings ends the saver, status 0" "$code" 0
[ "$(echo "$took < 0.5" | bc -l)" = 1 ] && pass "within 0.5 s ($took s)" ||
    fail "a key during the load a larger view brings ends it within 0.5 s: $took s"
expect "and says nothing" "$(cat "$work/err")" ""
rm -rf "$work/large"

# In a bare X session there is no session bus: the saver starts no D-Bus of its own (nor any
# other program), which would hold its start up by seconds, and hears the first moves at once.
# What the saver starts inherits its environment, which carries a mark of this run: other tests
# running meanwhile start buses of their own, so the machine's count of them proves nothing.
mark="ORVALEN_BUS_CHECK=$$-$RANDOM"
marked() { grep -lsa -- "$mark" /proc/[0-9]*/environ | grep -v "^/proc/$saver/" | wc -l; }
xdotool mousemove 400 300
sent=$(date +%s.%N)
env -u DBUS_SESSION_BUS_ADDRESS "$mark" "$program" --windowed >/dev/null 2>"$work/err" &
saver=$!
sleep 0.3
expect "without a session bus the saver starts no program" "$(pgrep -P "$saver" | wc -l)" 0
timeout 10 xdotool search --sync --onlyvisible --name 'Orvalen' >/dev/null
shown=$(echo "$(date +%s.%N) - $sent" | bc -l | cut -c1-4)
[ "$(echo "$shown < 2.5" | bc -l)" = 1 ] && pass "its window shows at once ($shown s)" ||
    fail "without a session bus its window shows within 2.5 s: $shown s"
sleep 2   # loaded, and past the first 0.6 s
xdotool mousemove 401 300
sleep 0.2
xdotool mousemove 420 300
sent=$(date +%s.%N)
ended_within 3
expect "without a session bus a move ends it, status 0" "$code" 0
[ "$(echo "$took < 0.5" | bc -l)" = 1 ] && pass "at once ($took s)" ||
    fail "without a session bus a move ends it within 0.5 s: $took s"
expect "no D-Bus, nor anything else it started, is left behind" "$(marked)" 0

# SDL's drivers that show nothing or hear nothing are refused, even when named.
for driver in dummy offscreen evdev; do
    SDL_VIDEODRIVER=$driver "$program" --windowed >/dev/null 2>"$work/err" &
    saver=$!
    wait_end 5
    [ "$code" = running ] && stop
    expect "SDL_VIDEODRIVER=$driver: status 2" "$code" 2
    expect "SDL_VIDEODRIVER=$driver: one line" "$(wc -l <"$work/err")" 1
    grep -q "^no display to show the saver on" "$work/err" || fail "SDL_VIDEODRIVER=$driver: says why: $(cat "$work/err")"
done

# SIGTERM ends the saver within a second even when the X server does not answer.
start --windowed
[ -n "$window" ] || fail "the saver for the stopped server opened no window"
sleep 1
kill -STOP "$xvfb_pid"
sent=$(date +%s.%N)
kill -TERM "$saver"
ended_within 3
kill -CONT "$xvfb_pid"
expect "SIGTERM with the X server stopped: status 0" "$code" 0
[ "$(echo "$took < 1" | bc -l)" = 1 ] && pass "within a second ($took s)" ||
    fail "SIGTERM with the X server stopped ends it within 1 s: $took s"

# A symlink to the program elsewhere still finds the plate beside the real one.
ln -s "$program" "$work/linked"
start_linked() { "$work/linked" --windowed >/dev/null 2>"$work/err" & saver=$!; }
start_linked
window=$(timeout 10 xdotool search --sync --onlyvisible --name 'Orvalen' | head -n 1)
expect "a symlinked program finds its plate" "$([ -n "$window" ] && echo yes)" yes
stop

# No display at all: a clear line and a non-zero status, never an invisible saver.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --windowed >/dev/null 2>"$work/err" &
saver=$!
wait_end 10
[ "$code" = running ] && stop
if [ "$code" != running ] && [ "$code" != 0 ] && grep -q "no display" "$work/err"; then
    pass "no display: a clear failure"
else
    fail "no display: status $code, said '$(cat "$work/err")'"
fi

finish
