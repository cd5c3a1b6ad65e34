#!/usr/bin/env bash
# The saver on every Wayland compositor Debian ships that runs here (Debian 12's or 13's), each a
# real process: sway (headless, and at scale 1.5), Weston (headless, and on its X11 backend over
# Xvfb), KWin (--virtual, two outputs, and one at scale 1.5 where KWin makes one), Mutter
# (headless, and nested on Xvfb), cage, labwc where the release has it (headless, and at scale
# 1.5); and a compositor that offers no xdg_wm_base. On each: the fullscreen picture fills every
# output, as sharp as a capture of its size, where a screenshot can be had; SIGTERM ends the saver
# with status 0; a key ends it where keys can be typed; the window's title where the compositor
# tells it; and the compositor killed under the saver ends it with status 2 and one line. Where
# the compositor offers wp_fractional_scale_v1, the saver's buffers at scale 1.5 have the output's
# own pixels; swayidle starts it on sway and labwc.
#   compositors_test.sh PATH_TO_ORVALEN KWIN_SCREENSHOT BARE_COMPOSITOR
#     KWIN_SCREENSHOT: tests/kwin_screenshot.cpp built; BARE_COMPOSITOR: tests/bare_compositor.cpp
set -u
source "$(dirname "$0")/script_helpers.sh"
tools=$(dirname "$0")/../tools
source "$tools/xvfb.sh"
source "$tools/sway.sh"
source "$tools/weston.sh"
source "$tools/kwin.sh"
source "$tools/mutter.sh"
source "$tools/cage.sh"
source "$tools/labwc.sh"
require sway swaymsg swayidle grim wtype weston weston-screenshooter kwin_wayland mutter cage \
    dbus-daemon dbus-send Xvfb xdotool xwininfo import convert compare jq pgrep
kwin_screenshot=$(realpath "$2")
chmod 755 "$work"
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; sway_stop; session_stop; xvfb_stop
    rm -rf "$work"' EXIT

# The program, its plate and the bare compositor where the sessions' user can run them.
mkdir "$work/program"
program=$(realpath "$1")
cp "$program" "$work/program/orvalen"
cp "$(dirname "$program")/plate.png" "$work/program/plate.png"
cp "$3" "$work/program/bare_compositor"
chmod -R a+rX "$work/program"
output=1280x720
shot="$work/shot.png"

# What every output's pixels should match in sharpness: the frames of a capture at its size.
SDL_VIDEODRIVER=dummy "$program" --capture "$work/capture" "$output" 3 >/dev/null 2>&1 ||
    fail "a capture at $output"
reference="$work/capture/frame_2s.png"
edges=("64x720+0+0" "64x720+1216+0" "1280x64+0+0" "1280x64+0+656")

# The compositor under test, set by each block below: how to run a program in its session, how
# to take a screenshot of its outputs (side by side; empty: none can be had), how many outputs
# it has, how to type a key (empty: none can be typed), and whether the block looked at the
# window's title.
runner=""
shooter=""
typer=""
outputs=1
titled=no
# What the picture must be where it can be seen: the outputs filled, unless a block says else.
picture_check=expect_fills_outputs
start_saver() {
    "$runner" "$work/program/orvalen" "$@" >/dev/null 2>"$work/err" &
    saver=$!
}
# Screenshots until one is as sharp as the capture (default the one at $output) and its first
# output like it, for at most 10 s: the first frame comes once the plate is read, and cage 0.1.4
# may show parts of the black frame before it for the first seconds. The last stays in $shot.
settled_shot() { # settled_shot [CAPTURED_FRAME]
    local captured=${1:-$reference} size
    size=$(identify -format '%wx%h' "$captured" 2>/dev/null)
    for _ in $(seq 20); do
        rm -f "$shot"
        "$shooter" "$shot" 2>/dev/null && as_sharp "$(sharpness "$shot")" "$(sharpness "$captured")" &&
            shows_picture "$shot" "$size+0+0" "$captured" && return 0
        sleep 0.5
    done
}
# An edge is a thin part of the view, whose stars come and go: half the sharpness of the
# capture's same edge, and like it, is the picture; a flat border, a panel or a desktop is not.
reaches_edge() { # reaches_edge IMAGE EDGE
    local got wanted apart
    got=$(sharpness "$1" "$2")
    wanted=$(sharpness "$reference" "$2")
    apart=$(likeness "$1" "$2" "$reference[$2]")
    edge_said="sharpness $got against $wanted, $apart from the capture's edge"
    is_number "$got" && is_number "$wanted" && is_number "$apart" &&
        awk -v got="$got" -v wanted="$wanted" -v apart="$apart" -v most="$PICTURE_LIKENESS" \
            'BEGIN { exit !(got > 0 && got >= 0.5 * wanted && apart <= most) }'
}
# The picture fills each output: the screenshot is the outputs' size, side by side, and each
# output's part of it shows the picture, as sharp as the capture, and so is each edge of it (no
# border of another colour, no window of the picture's in the middle of a desktop).
expect_fills_outputs() { # expect_fills_outputs NAME
    local edge index part name
    settled_shot
    [ -n "${SCREENSHOT:-}" ] && cp "$shot" "$SCREENSHOT-$1.png"
    expect "$1: the screenshot is the outputs' size" "$(look "$shot" | cut -d' ' -f1)" \
        "$((${output%x*} * outputs))x${output#*x}"
    for index in $(seq 0 $((outputs - 1))); do
        # Made anew from this shot: none is left when the shot is missing.
        part="$work/output-$((index + 1)).png"
        rm -f "$part"
        name="$1"
        [ "$outputs" -gt 1 ] && name="$1, output $((index + 1))"
        convert "$shot" -crop "${output}+$((${output%x*} * index))+0" +repage "$part"
        expect_picture "$name shows the picture" "$part"
        expect_as_sharp "$name: as sharp as a capture of its size" "$(sharpness "$part")" \
            "$(sharpness "$reference")"
        for edge in "${edges[@]}"; do
            reaches_edge "$part" "$edge" && pass "$name: the picture reaches the edge $edge" ||
                fail "$name: the edge $edge: $edge_said"
        done
    done
}
# The compositor's own desktop, before the saver runs, is not taken for the picture: each
# compositor's background (black, grey, a gradient, a panel) is the picture check's wrong input.
expect_desktop_is_not_picture() { # expect_desktop_is_not_picture NAME
    rm -f "$work/desktop.png"
    "$shooter" "$work/desktop.png" 2>/dev/null
    if [ ! -s "$work/desktop.png" ]; then
        fail "$1: a screenshot of its desktop"
    elif shows_picture "$work/desktop.png" "$output+0+0"; then
        fail "$1: its empty desktop is taken for the picture ($picture_said)"
    else
        pass "$1: its empty desktop is not taken for the picture ($picture_said)"
    fi
}
expect_ends_quietly() { # expect_ends_quietly NAME HOW
    if [ -z "$saver" ]; then
        fail "$2 ends the saver ($1): it was not running"
        return
    fi
    wait_end 5
    expect "$2 ends the saver with status 0 ($1)" "$code" 0
    expect "it says nothing ($1)" "$(cat "$work/err")" ""
}
# The checks every compositor gets: the picture (where it can be seen), SIGTERM, a key (where it
# can be typed), then the compositor killed under the saver, which ends the session.
check_compositor() { # check_compositor NAME
    [ -n "$shooter" ] && expect_desktop_is_not_picture "$1"
    start_saver
    sleep 2.5
    if kill -0 "$saver" 2>/dev/null; then pass "$1: the saver runs"; else
        wait_end 1
        fail "$1: the saver ended at once with status $code: $(head -c 300 "$work/err")"
    fi
    if [ -n "$shooter" ]; then "$picture_check" "$1"; else
        echo "note: $1 gives no screenshot here; the picture is not looked at"
    fi
    [ -n "$saver" ] && kill -TERM "$saver"
    expect_ends_quietly "$1" SIGTERM
    if [ -n "$typer" ]; then
        start_saver
        sleep 2.5
        "$typer" space
        expect_ends_quietly "$1" "a key"
    else
        echo "note: nothing types on $1 here; keys are not tried"
    fi
    [ "$titled" = yes ] ||
        echo "note: $1 tells no window's title here; the windowed mode is not looked at"
    start_saver
    sleep 2.5
    kill -KILL "$compositor"
    wait "$compositor" 2>/dev/null
    compositor=""
    if [ -z "$saver" ]; then
        fail "$1 killed under the saver: it was not running"
        return
    fi
    wait_end 5
    expect "$1 killed under the saver: status 2" "$code" 2
    expect "it says one line" "$(wc -l <"$work/err")" 1
    expect "the line says the display is lost" \
        "$(grep -c '^lost the connection to the display' "$work/err")" 1
}

# The release's version of a compositor, for the headings: Debian 12 and 13 differ in what their
# compositors can show or take.
version_of() { # version_of PACKAGE
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null | sed -E 's/^[0-9]+://; s/[-+~].*$//'
}

# At scale 1.5 an output of 1920x1080 pixels is 1280x720 points. Where the compositor offers
# wp_fractional_scale_v1, the buffers the saver settles on have the output's 1920x1080 pixels
# (sway 1.10 first asks for scale 2, so the first may be larger), and the screenshot is as sharp
# as a capture of that size; drawn in points and scaled up it would have about two thirds of that.
# (An output whose pixels are no whole number of points, 1280x720 at 1.5, is 853.33 points wide:
# wlroots then scales the 853-point window by 1279.5/1280, which halves its sharpness.)
fractional=1920x1080
SDL_VIDEODRIVER=dummy "$program" --capture "$work/capture-fractional" "$fractional" 3 \
    >/dev/null 2>&1 || fail "a capture at $fractional"
# OFFERS: yes where the release's compositor is known to offer wp_fractional_scale_v1 (sway 1.8
# and later, labwc), so that a log without it fails there.
expect_fractional() { # expect_fractional NAME OFFERS
    local buffers
    "$runner" env WAYLAND_DEBUG=1 "$work/program/orvalen" >/dev/null 2>"$work/debug" &
    saver=$!
    settled_shot "$work/capture-fractional/frame_2s.png"
    if grep -q '"wp_fractional_scale_manager_v1"' "$work/debug"; then
        buffers=$(grep -E 'wl_shm_pool[@#][0-9]+\.create_buffer\(' "$work/debug" | tail -n 2 |
            sed -E 's/.*create_buffer\([^,]*, [0-9]+, ([0-9]+), ([0-9]+),.*/\1x\2/' | sort -u)
        expect "$1: the buffers it settles on have the output's pixels" "$buffers" "$fractional"
        expect "$1: the screenshot is the output's pixels" "$(look "$shot" | cut -d' ' -f1)" \
            "$fractional"
        expect_picture "$1 shows the picture" "$shot"
        expect_as_sharp "$1: as sharp as a capture of $fractional" "$(sharpness "$shot")" \
            "$(sharpness "$work/capture-fractional/frame_2s.png")"
    elif [ "$2" = yes ]; then
        fail "$1: the compositor offers wp_fractional_scale_v1 in the saver's log: $(head -c 300 "$work/debug")"
    else
        echo "note: $1 offers no wp_fractional_scale_v1 (sway before 1.8); not looked at"
    fi
    kill -TERM "$saver"
    wait_end 5
    expect "SIGTERM ends the saver with status 0 ($1)" "$code" 0
}

# sway 1.10 powers its headless output off (1.7 refuses to): while it is off the saver commits no
# frame, and once it is on again frames come. The commits are counted in WAYLAND_DEBUG's log.
commits() { surface_commits "$work/debug"; }
expect_powered_off_undrawn() { # expect_powered_off_undrawn NAME
    local before
    "$runner" env WAYLAND_DEBUG=1 "$work/program/orvalen" >/dev/null 2>"$work/debug" &
    saver=$!
    settled_shot
    if in_sway swaymsg output HEADLESS-1 power off >/dev/null 2>&1; then
        sleep 1
        before=$(commits)
        [ "$before" -gt 0 ] && pass "$1: frames are drawn before the output is off" ||
            fail "$1: frames are drawn before the output is off: $before commits"
        sleep 2
        expect "$1: no frame is drawn while the output is off" "$(commits)" "$before"
        in_sway swaymsg output HEADLESS-1 power on >/dev/null
        sleep 2
        [ "$(commits)" -gt "$before" ] && pass "$1: frames come again once it is on" ||
            fail "$1: frames come again once it is on: $(commits) commits, $before before"
    else
        echo "note: sway $(version_of sway) cannot power its headless output off; not tried"
    fi
    kill -TERM "$saver"
    wait_end 5
    expect "SIGTERM ends the saver with status 0 ($1, powered off and on)" "$code" 0
}

# swayidle -w timeout 1 orvalen, as the README has it with 600: once the headless session has
# been idle a second, swayidle starts the saver (through sh), which then shows the picture.
expect_swayidle_starts() { # expect_swayidle_starts NAME
    local idle runs=""
    "$runner" swayidle -w timeout 1 "$work/program/orvalen" >/dev/null 2>"$work/idle.log" &
    idle=$!
    for _ in $(seq 100); do
        runs=$(pgrep -f "^$work/program/orvalen" | head -n 1)
        [ -n "$runs" ] && break
        sleep 0.1
    done
    [ -n "$runs" ] && pass "$1: swayidle starts the saver" ||
        fail "$1: swayidle starts the saver: $(head -c 300 "$work/idle.log")"
    if [ -n "$runs" ] && [ -n "$shooter" ]; then
        settled_shot
        expect_picture "$1: the saver swayidle started shows the picture" "$shot"
    fi
    [ -n "$runs" ] && kill -TERM "$runs"
    kill -TERM "$idle" 2>/dev/null
    wait "$idle" 2>/dev/null
}

echo "== sway $(version_of sway), headless"
if sway_start "$work/sway" "mode $output"; then
    runner=exec_in_sway shooter=sway_shot typer=sway_key titled=yes
    sway_shot() { in_sway grim - >"$1"; }
    sway_key() { in_sway wtype -s 600 -k "$1"; }
    start_saver --windowed
    sleep 2.5
    expect "the window on sway is titled" "$(in_sway swaymsg -t get_tree |
        jq -r '.. | objects | select(.pid? == '"$saver"') | .name')" "Orvalen — Kestavel"
    kill -TERM "$saver"
    expect_ends_quietly "sway, windowed" SIGTERM
    expect_swayidle_starts sway
    expect_powered_off_undrawn sway
    check_compositor sway
else fail "sway starts"; fi
sway_stop

echo "== sway $(version_of sway), headless, at scale 1.5"
if sway_start "$work/sway-fine" "mode $fractional scale 1.5"; then
    runner=exec_in_sway shooter=sway_shot
    sway_offers=no
    printf '%s\n' 1.8 "$(version_of sway)" | sort -V -C && sway_offers=yes
    expect_fractional "sway at scale 1.5" "$sway_offers"
else fail "sway at scale 1.5 starts"; fi
sway_stop

# Weston 14's headless backend, which has no seat, never activates the fullscreen saver: it keeps
# its panel (32 rows) over it and places it below the panel, so that its bottom 32 rows fall off
# the output. The saver read the output as 1280x720, asked to be fullscreen on it, was configured
# at 1280x720 and draws that (with a seat, on the X11 backend below, the same saver fills the
# output; so it does on Weston 10). That is what is held there: the panel over the top rows, and
# below it the capture's top rows.
weston_panel=32
expect_under_weston_panel() { # expect_under_weston_panel NAME
    local width=${output%x*} below
    below="${output%x*}x$((${output#*x} - weston_panel))"
    for _ in $(seq 20); do
        rm -f "$shot"
        "$shooter" "$shot" 2>/dev/null &&
            shows_picture "$shot" "$below+0+$weston_panel" "$reference[$below+0+0]" && break
        sleep 0.5
    done
    [ -n "${SCREENSHOT:-}" ] && cp "$shot" "$SCREENSHOT-$1.png"
    expect_picture "$1: below Weston's panel, the capture's top rows, $weston_panel rows down" \
        "$shot" "$below+0+$weston_panel" "$reference[$below+0+0]"
    if [ ! -s "$shot" ]; then
        fail "$1: a screenshot with Weston's panel"
    elif shows_picture "$shot" "${width}x$weston_panel+0+0" "$reference[${width}x$weston_panel+0+0]"; then
        fail "$1: Weston's panel over the top $weston_panel rows: the picture is there ($picture_said)"
    else
        pass "$1: Weston's panel over the top $weston_panel rows ($picture_said)"
    fi
}

titled=no
weston_version=$(version_of weston)
echo "== Weston $weston_version, headless, no seat"
if weston_start "$work/weston" headless "$output"; then
    runner=exec_in_session shooter=weston_shot typer=""
    if [ "${weston_version%%.*}" -ge 14 ]; then
        picture_check=expect_under_weston_panel
        echo "note: Weston $weston_version without a seat keeps its panel over the fullscreen" \
            "saver and places the saver below it; that is what is looked at"
    fi
    check_compositor "Weston headless"
    picture_check=expect_fills_outputs
else fail "Weston headless starts"; fi
session_stop

echo "== Weston $(version_of weston) on its X11 backend, over Xvfb"
if xvfb_start 1920x1080x24 && weston_start "$work/weston-x11" x11 "$output"; then
    runner=exec_in_session shooter=weston_shot typer=weston_key
    check_compositor "Weston on X11"
else fail "Weston on X11 starts"; fi
session_stop
xvfb_stop

kwin_version=$(version_of kwin-wayland)
# KWin 6.3 on Debian 13 draws with QPainter here (no DRM device), which gives no screenshot.
kwin_unseen() {
    echo "note: KWin $kwin_version offers no org.kde.KWin.ScreenShot2 here (its software renderer" \
        "has none): the picture on KWin cannot be seen"
}
echo "== KWin $kwin_version, two virtual outputs"
if kwin_start "$work/kwin" "$output" 2; then
    runner=exec_in_session shooter=kwin_screenshot_of typer="" outputs=2 titled=yes
    kwin_screenshot_of() { kwin_shot "$kwin_screenshot" "$1"; }
    kwin_can_shoot || { shooter="" && kwin_unseen; }
    start_saver --windowed
    sleep 2.5
    expect "the window on KWin: title, size, not fullscreen" "$(kwin_windows | grep Orvalen)" \
        "Orvalen — Kestavel|1100x640|not fullscreen"
    kill -TERM "$saver"
    expect_ends_quietly "KWin, windowed" SIGTERM
    check_compositor KWin
else fail "KWin starts"; fi
session_stop
outputs=1 titled=no

# A fractional scale: 1920x1080 points at 1.5 are 2880x1620 pixels, and the saver draws every
# one of them (through wp_fractional_scale_v1 and wp_viewporter). KWin's screenshot in points
# would be 1920x1080, scaled down from the output; the native one is the output's own pixels.
# A capture at 1920x1080 scaled up to 2880x1620 has about 0.8 of the sharpness of one made at
# 2880x1620, outside as_sharp's margin: a picture drawn in points does not pass.
# KWin 6's --scale 1.5 makes an output of scale 1 with a mode 1.5 times the size: no fractional
# scale there (sway and labwc hold it), and no screenshot either.
echo "== KWin $kwin_version, 1920x1080 points at scale 1.5"
fine=2880x1620
SDL_VIDEODRIVER=dummy "$program" --capture "$work/capture-fine" "$fine" 3 >/dev/null 2>&1 ||
    fail "a capture at $fine"
if [ "${kwin_version%%.*}" -ge 6 ]; then
    echo "note: KWin $kwin_version's --virtual --scale 1.5 gives an output of scale 1, and no" \
        "screenshot: the fractional scale is held on sway and labwc instead"
elif kwin_start "$work/kwin-fine" 1920x1080 1 1.5; then
    runner=exec_in_session shooter=kwin_native_shot
    kwin_native_shot() { kwin_shot "$kwin_screenshot" "$1" native; }
    start_saver
    settled_shot "$work/capture-fine/frame_2s.png"
    [ -n "${SCREENSHOT:-}" ] && cp "$shot" "$SCREENSHOT-KWin-scale-1.5.png"
    expect "KWin at scale 1.5: the output's pixels" "$(look "$shot" | cut -d' ' -f1)" "$fine"
    expect_picture "KWin at scale 1.5 shows the picture" "$shot"
    expect_as_sharp "KWin at scale 1.5: as sharp as a capture of $fine" "$(sharpness "$shot")" \
        "$(sharpness "$work/capture-fine/frame_2s.png")"
    kill -TERM "$saver"
    expect_ends_quietly "KWin at scale 1.5" SIGTERM
else fail "KWin at scale 1.5 starts"; fi
session_stop

echo "== Mutter $(version_of mutter), headless"
if mutter_start "$work/mutter" headless "$output"; then
    runner=exec_in_session shooter="" typer=""
    check_compositor "Mutter headless"
else fail "Mutter headless starts"; fi
session_stop

echo "== Mutter $(version_of mutter), nested on Xvfb"
if xvfb_start 1920x1080x24 && mutter_start "$work/mutter-nested" nested "$output"; then
    runner=exec_in_session shooter=mutter_shot typer=mutter_key
    check_compositor "Mutter nested"
else fail "Mutter nested starts"; fi
session_stop
xvfb_stop

# cage 0.2 offers a virtual keyboard, 0.1.4 none; the probe types a Shift before the saver runs.
echo "== cage $(version_of cage), headless"
if cage_start "$work/cage"; then
    runner=exec_in_session shooter=cage_shot typer=""
    in_session wtype -k Shift_L 2>/dev/null && typer=cage_key
    cage_key() { in_session wtype -s 600 -k "$1"; }
    check_compositor cage
else fail "cage starts"; fi
session_stop

if command -v labwc >/dev/null; then
    echo "== labwc $(version_of labwc), headless"
    if labwc_start "$work/labwc" "$output"; then
        runner=exec_in_session shooter=labwc_shot typer=labwc_key
        expect_swayidle_starts labwc
        check_compositor labwc
    else fail "labwc starts"; fi
    session_stop
    echo "== labwc $(version_of labwc), headless, at scale 1.5"
    if labwc_start "$work/labwc-fine" "$fractional" 1.5; then
        runner=exec_in_session shooter=labwc_shot
        expect_fractional "labwc at scale 1.5" yes
    else fail "labwc at scale 1.5 starts"; fi
    session_stop
else
    echo "note: this release has no labwc (Debian 12 does not ship it); not tried"
fi

# No xdg_wm_base, then neither it nor wl_shm: the saver cannot show a window and says so. Last,
# a compositor that answers the saver's binding of its xdg_wm_base with a protocol error, of
# which libwayland writes words of its own: they stay off standard error, where the saver's one
# line says it.
for offer in shm "" refusing; do
    name="a compositor with wl_compositor${offer:+ and wl_shm} only"
    [ "$offer" = refusing ] && name="a compositor that refuses the saver's xdg_wm_base"
    echo "== $name"
    session_prepare "$work/bare$offer"
    exec_in_session "$work/program/bare_compositor" wayland-1 $offer >"$work/bare.log" 2>&1 &
    compositor=$!
    if session_wait "the bare compositor" "$work/bare.log"; then
        runner=exec_in_session
        start_saver
        wait_end 10
        expect "$name: status 2" "$code" 2
        expect "$name: one line" "$(wc -l <"$work/err")" 1
        [ "$offer" = refusing ] && expect "$name: the saver's line" "$(cat "$work/err")" \
            "the Wayland compositor refused a request: error 1 of xdg_wm_base"
    else fail "the bare compositor starts"; fi
    [ -n "$saver" ] && kill "$saver" 2>/dev/null && wait_end 5
    session_stop
done

finish
