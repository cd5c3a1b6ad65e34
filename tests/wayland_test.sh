#!/usr/bin/env bash
# The saver on Wayland: sway's headless backend, looked at with grim, typed at with wtype; its
# picture filling the output to its edges (and sway's own desktop not taken for it), its window's
# title, started by swayidle; at one pixel a point, at two (a HiDPI output), at 1.5 through
# wp_fractional_scale_v1, with the scale changed while it runs, hidden and shown again (its
# workspace switched away from, its output powered off), with an output plugged in, with forty
# outputs, with a large plate through a change of scale, ended by SIGTERM and by sway's end or
# sway killed.
#   wayland_test.sh PATH_TO_ORVALEN PATH_TO_IO_SEAMS PATH_TO_LARGE_PLATE
set -u
source "$(dirname "$0")/script_helpers.sh"
source "$(dirname "$0")/compositor_checks.sh"
source "$(dirname "$0")/../tools/sway.sh"
require sway grim wtype swaymsg swayidle convert compare jq
chmod 755 "$work"
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; sway_stop; rm -rf "$work"' EXIT

# The program and its plate where the session's user can run them.
install_program "$work/program" "$1"
cp "$2" "$work/program/io_seams.so"
# The same program beside a plate of 16000 x 9000, a large photo's.
mkdir "$work/large"
cp "$1" "$work/large/orvalen"
"$3" "$work/large/plate.png" 16000x9000 || fail "a large plate is written"
chmod -R a+rX "$work/program" "$work/large"
shot="$work/home/screen.png"
program=$(realpath "$1")
picture_program=$program
# A screenshot of sway's outputs (grim's words: -o OUTPUT for one) into $shot, anew: none is left
# there when grim fails.
sway_shot() { # sway_shot [GRIM_WORDS...]
    rm -f "$shot"
    in_sway grim "$@" "$shot"
}

if ! sway_start "$work"; then
    fail "sway starts"
    sway_stop
    finish
    exit 1
fi

start_saver() {
    exec_in_sway "$work/program/orvalen" "$@" >/dev/null 2>"$work/err" &
    saver=$!
}
# The virtual keyboard is made first and typed on a moment later, once the saver has it.
end_with_key() { # end_with_key NAME
    in_sway wtype -s 600 -k space
    wait_end 5
    expect "a key ends the saver ($1)" "$code" 0
    expect "it says nothing ($1)" "$(cat "$work/err")" ""
}
scale_output() { # scale_output MODE SCALE
    in_sway swaymsg output HEADLESS-1 mode "$1" scale "$2" >/dev/null
}
# The sharpness of screenshots of an output, taken until one is within 15 % of the reference, for
# at most 10 s: a view made anew shows once the plate has been loaded for it. Prints the last.
settled_sharpness() { # settled_sharpness OUTPUT REFERENCE
    local got
    for _ in $(seq 20); do
        sway_shot -o "$1"
        got=$(sharpness "$shot")
        as_sharp "$got" "$2" && break
        sleep 0.5
    done
    echo "$got"
}
# The saver's window's part of a screenshot at that scale, inside its tile's title bar and
# borders, as sway tells it: WxH+X+Y in pixels.
window_part() { # window_part SCALE
    in_sway swaymsg -t get_tree | jq -r --argjson scale "$1" '.. | objects |
        select(.pid? == '"$saver"') |
        "\(.window_rect.width * $scale)x\(.window_rect.height * $scale)" +
        "+\((.rect.x + .window_rect.x) * $scale)+\((.rect.y + .window_rect.y) * $scale)"'
}
# compositor_checks.sh's: the saver run in the session, screenshots of the whole output.
runner=exec_in_sway
shooter=grim_shot
grim_shot() { in_sway grim - >"$1"; }
capture_at "$output"
reference="$work/capture-$output/frame_2s.png"
expect_desktop_is_not_picture sway

for words in "" "--windowed"; do
    start_saver $words
    sleep 2.5
    sway_shot
    expect "sway's screenshot is the output's size ($words)" "$(look "$shot" | cut -d' ' -f1)" \
        1280x720
    part=""
    [ -n "$words" ] && part=$(window_part 1)
    expect_picture "sway shows the picture ($words${part:+, the window at $part})" "$shot" \
        ${part:+"$part"}
    [ -n "${SCREENSHOT:-}" ] && cp "$shot" "$SCREENSHOT-sway$words.png"
    if [ -z "$words" ]; then
        expect_fills_outputs sway
    else
        expect "the window on sway is titled" "$(in_sway swaymsg -t get_tree |
            jq -r '.. | objects | select(.pid? == '"$saver"') | .name')" "Orvalen — Kestavel"
    fi
    # Frames come from shared memory: nothing of OpenGL, EGL or Mesa's drivers is loaded (SDL's
    # own library brings libgbm, which loads no driver until asked for a device).
    expect "no OpenGL or EGL in the saver ($words)" \
        "$(grep -cE 'lib(EGL|GL|GLX|GLESv[12]|glapi|gallium)[-.]|_dri\.so|/dri/' \
            "/proc/$saver/maps")" 0
    end_with_key "one pixel a point $words"
done
expect_swayidle_starts sway

# The saver on sway with its plate made slow (each read of it waits 20 ms, so it takes seconds),
# a second after its start.
start_slow_saver() {
    exec_in_sway env LD_PRELOAD="$work/program/io_seams.so" ORVALEN_SLOW_PLATE_MS=20 \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
        "$work/program/orvalen" >/dev/null 2>"$work/err" &
    saver=$!
    sleep 1
}
# While the plate loads, the window is already on the screen, black, with the keyboard: a key
# ends the saver there and then.
start_slow_saver
sway_shot
expect "the screen is black while the plate loads" "$(look "$shot" | cut -d' ' -f2)" 0
end_with_key "during a slow load"

# SIGTERM ends it quietly, as a daemon asks, fullscreen or windowed.
for words in "" "--windowed"; do
    start_saver $words
    sleep 2.5
    kill -TERM "$saver"
    wait_end 5
    expect "SIGTERM ends the saver with status 0 ($words)" "$code" 0
    expect "it says nothing (SIGTERM $words)" "$(cat "$work/err")" ""
done

# A surface sway does not show gets no frame callbacks, and the saver draws nothing for it: its
# workspace switched away from, or its output powered off, as an idle daemon does after the saver
# starts (Debian 12's sway 1.7 refuses to power its headless output off: "Failed to commit
# output"; Debian 13's sway 1.10 does). No frame is committed until it is shown again, when the
# picture comes back. The frames are counted in libwayland's own log of the requests
# (WAYLAND_DEBUG).
commits() { surface_commits "$work/debug"; }
# The most rectangles one commit damaged.
most_damage() {
    awk '/wl_surface[@#][0-9]+\.damage_buffer\(/ { n++ }
         /wl_surface[@#][0-9]+\.commit\(\)/ { if (n > most) most = n; n = 0 }
         END { print most + 0 }' "$work/debug"
}
# Each way: its name, and swaymsg's words that hide the saver and show it again.
for way in "its workspace switched away from:workspace 2:workspace 1" \
    "its output powered off:output HEADLESS-1 power off:output HEADLESS-1 power on"; do
    IFS=: read -r hidden_by hide show <<<"$way"
    exec_in_sway env WAYLAND_DEBUG=client "$work/program/orvalen" >/dev/null 2>"$work/debug" &
    saver=$!
    sleep 2.5
    # The stars change a few hundred squares a frame: a few rectangles cover them, not a request
    # each.
    damage=$(most_damage)
    [ "$damage" -ge 1 ] && [ "$damage" -le 24 ] && pass "a commit damages a few rectangles" ||
        fail "a commit damages a few rectangles: as many as $damage"
    if in_sway swaymsg $hide >/dev/null 2>&1; then
        sleep 1
        hidden=$(commits)
        # Frames were drawn while it showed: a log that counts none can tell nothing of the
        # hidden time.
        [ "$hidden" -gt 0 ] && pass "frames are counted while it shows ($hidden commits)" ||
            fail "frames are counted while it shows: $hidden commits in the log"
        sleep 2
        expect "no frame is drawn while nothing shows it ($hidden_by)" "$(commits)" "$hidden"
        in_sway swaymsg $show >/dev/null
        sleep 1
        [ "$(commits)" -gt "$hidden" ] && pass "frames come again once it is shown ($hidden_by)" ||
            fail "frames come again once it is shown ($hidden_by): $(commits) commits, $hidden before"
        sway_shot
        expect_picture "the picture shows again ($hidden_by)" "$shot"
    elif [[ "$hide" == *power* ]]; then
        echo "note: sway $(version_of sway) cannot power its headless output off; not tried"
    else
        fail "sway hides the saver: swaymsg $hide"
    fi
    kill -TERM "$saver"
    wait_end 5
    expect "SIGTERM ends the saver (hidden and shown again: $hidden_by)" "$code" 0
done

# At scale 2 the 1280 x 720 points have 2560 x 1440 pixels, and every one is the saver's: as sharp
# as a capture of that size, where one drawn in points and enlarged by the compositor is a third
# softer (and its one-pixel stars are blurred squares).
capture_at 2560x1440
capture_at 2200x1280
wanted=$(sharpness "$work/capture-2560x1440/frame_2s.png")
start_saver
sleep 2.5
scale_output 2560x1440 2
got=$(settled_sharpness HEADLESS-1 "$wanted")
expect "the output is 2560x1440 pixels at scale 2" "$(look "$shot" | cut -d' ' -f1)" 2560x1440
expect_as_sharp "the scale turned to 2 while the saver runs: drawn at the new pixels" "$got" \
    "$wanted"
end_with_key "the scale changed while it ran"

start_saver
sleep 2.5
sway_shot
[ -n "${SCREENSHOT:-}" ] && cp "$shot" "$SCREENSHOT-sway-scale2.png"
expect_picture "at scale 2 from the start: the picture" "$shot"
expect_as_sharp "at scale 2 from the start: every pixel drawn" "$(sharpness "$shot")" "$wanted"
end_with_key "scale 2"

# The window keeps the 1100 x 640 points it asked for, tiled or not: 2200 x 1280 pixels. The
# middle of the picture, away from the window's edges, against the same part of a capture.
start_saver --windowed
sleep 2.5
sway_shot
part=$(window_part 2)
expect_picture "the window at scale 2: the picture, at $part" "$shot" "$part"
expect_as_sharp "the window at scale 2: every pixel drawn" \
    "$(sharpness "$shot" 1600x900+300+250)" \
    "$(sharpness "$work/capture-2200x1280/frame_2s.png" 1600x900+300+200)"
end_with_key "the window at scale 2"

# An output plugged in while the saver runs gets a view of its own, as sharp as a capture at its
# size; so does it when it then gets a larger mode. At 3840 x 2160 it needs a finer copy of the
# plate than the 1280 x 720 view kept: drawn from that copy it would be softer by 40 %, and drawn
# at the size it was plugged in at it would fill a quarter of the output. Last, since sway's
# headless outputs cannot be unplugged again.
scale_output 1280x720 1
capture_at 1920x1080
capture_at 3840x2160
start_saver
sleep 2.5
in_sway swaymsg create_output >/dev/null
wanted=$(sharpness "$work/capture-1920x1080/frame_2s.png")
got=$(settled_sharpness HEADLESS-2 "$wanted")
expect "the new output is 1920x1080" "$(look "$shot" | cut -d' ' -f1)" 1920x1080
expect_as_sharp "an output plugged in while it runs gets its view at its own size" "$got" \
    "$wanted"
in_sway swaymsg output HEADLESS-2 mode 3840x2160 >/dev/null
wanted=$(sharpness "$work/capture-3840x2160/frame_2s.png")
got=$(settled_sharpness HEADLESS-2 "$wanted")
expect "the new output is 3840x2160 with its new mode" "$(look "$shot" | cut -d' ' -f1)" 3840x2160
expect_as_sharp "the new output's larger mode is drawn whole at its own size" "$got" "$wanted"
sway_shot -o HEADLESS-1
expect_picture "the first output still shows the picture" "$shot"
end_with_key "an output plugged in"

# A screenshot of one output into FILE (in the session's home), made anew: none is a failure.
shoot() { # shoot OUTPUT FILE
    rm -f "$2"
    in_sway grim -o "$1" "$2"
    [ -s "$2" ] || fail "grim takes a screenshot of $1"
}
# The saver's memory in MB, as /proc tells it: resident VmRSS, or its peak VmHWM.
resident() { awk -v key="$1:" '$1 == key { print int($2 / 1024) }' "/proc/$saver/status"; }
# Under AddressSanitizer (whose options tools/test --sanitize sets) the allocator keeps freed
# memory aside and every block has shadow memory: the saver's figures are judged without it.
judged_memory() { # judged_memory NAME PASSED
    if [ -n "${ASAN_OPTIONS:-}" ]; then
        echo "note: $1: memory is not judged under AddressSanitizer"
    elif [ "$2" = yes ]; then pass "$1"; else fail "$1"; fi
}

# Forty outputs, added one by one while the saver runs: each frame's requests, on every output,
# fit the socket to sway, or wait while it is full, and the saver goes on. The 39 outputs of
# 1920 x 1080 show one view's frames: its buffers, of 8 MB each, are not made again for each.
sway_stop
if sway_start "$work"; then
    start_saver
    sleep 2.5
    for _ in $(seq 2 40); do
        in_sway swaymsg create_output >/dev/null
        sleep 0.3
        kill -0 "$saver" 2>/dev/null || break
    done
    sleep 3
    if kill -0 "$saver" 2>/dev/null; then
        pass "the saver runs on forty outputs"
        shoot HEADLESS-40 "$shot"
        expect_picture "the fortieth output shows the picture" "$shot"
        shoot HEADLESS-2 "$work/home/second.png"
        expect_picture "the second output shows the picture" "$work/home/second.png"
        sleep 1
        shoot HEADLESS-40 "$work/home/later.png"
        [ -s "$shot" ] && [ -s "$work/home/later.png" ] && ! cmp -s "$shot" "$work/home/later.png" &&
            pass "the fortieth output's stars move" ||
            fail "the fortieth output's stars move: the same picture a second later"
        memory=$(resident VmRSS)
        judged_memory "forty outputs cost one view of each size ($memory MB, at most 150)" \
            "$([ "$memory" -le 150 ] && echo yes)"
        end_with_key "on forty outputs"
    else
        wait_end 1
        fail "the saver runs on forty outputs: it ended with status $code, $(tr '\n' ' ' <"$work/err")"
    fi
else
    fail "sway starts again for forty outputs"
fi

# A large plate through a change of scale: sway tells the new mode at the old scale first
# (7680 x 4320 pixels), then at the new one (3840 x 2160) a moment later. The first, replaced at
# once, loads nothing, and back at 1920 x 1080 the levels only the larger view used are dropped:
# the saver's memory is again that of one started at 1920 x 1080, not the hundreds of megabytes
# of a 7680 x 4320 view's levels.
sway_stop
if sway_start "$work" "mode 1920x1080"; then
    exec_in_sway "$work/large/orvalen" >/dev/null 2>"$work/err" &
    saver=$!
    sleep 6
    fresh=$(resident VmRSS)
    scale_output 3840x2160 2
    sleep 8
    peak=$(resident VmHWM)
    scale_output 1920x1080 1
    sleep 8
    back=$(resident VmRSS)
    echo "resident memory: $fresh MB fresh, at most $peak MB, $back MB back at 1920x1080"
    judged_memory "no view of the size replaced at once is made ($peak MB at most, at most 300)" \
        "$([ "$peak" -le 300 ] && echo yes)"
    judged_memory "back at 1920x1080, the larger levels are dropped ($back MB, $fresh MB fresh)" \
        "$([ "$back" -le $((fresh + fresh / 2)) ] && echo yes)"
    shoot HEADLESS-1 "$shot"
    picture_program="$work/large/orvalen"
    expect_picture "back at 1920x1080 the large plate's picture shows" "$shot"
    picture_program=$(realpath "$1")
    end_with_key "a large plate through a change of scale"
else
    fail "sway starts again for a large plate"
fi

# At scale 1.5 the saver's buffers have the output's own pixels (compositor_checks.sh).
sway_stop
if sway_start "$work/sway-fine" "mode $fractional scale 1.5"; then
    sway_offers=no
    printf '%s\n' 1.8 "$(version_of sway)" | sort -V -C && sway_offers=yes
    expect_fractional "sway at scale 1.5" "$sway_offers"
else fail "sway at scale 1.5 starts"; fi

# The compositor going away under the saver ends it as a lost X server does: sway ended, or
# killed.
for signal in TERM KILL; do
    sway_stop
    if ! sway_start "$work"; then
        fail "sway starts again (SIG$signal)"
        continue
    fi
    start_saver
    sleep 2.5
    kill -"$signal" "$compositor"
    sway_stop
    wait_end 5
    expect "sway's end (SIG$signal) ends the saver with status 2" "$code" 2
    expect "with one line" "$(sed 's/ wayland-[0-9]*$//' "$work/err")" \
        "lost the connection to the display"
done

# So does it while the plate loads (slow, as above).
sway_stop
if sway_start "$work"; then
    start_slow_saver
    sway_stop
    wait_end 5
    expect "sway's end during a slow load ends the saver with status 2" "$code" 2
    expect "with the same line" "$(sed 's/ wayland-[0-9]*$//' "$work/err")" \
        "lost the connection to the display"
else
    fail "sway starts again"
fi

finish
