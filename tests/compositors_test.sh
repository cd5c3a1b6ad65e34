#!/usr/bin/env bash
# The saver on every Wayland compositor Debian ships that runs here (Debian 12's or 13's) but
# sway, which tests/wayland_test.sh holds to the same checks and more, each a real process: Weston
# (headless, and on its X11 backend over Xvfb), KWin (--virtual, two outputs, and one at scale 1.5 where KWin makes one), Mutter
# (headless, and nested on Xvfb), cage, labwc where the release has it (headless, and at scale
# 1.5); and a compositor that offers no xdg_wm_base. On each: the fullscreen picture fills every
# output, as sharp as a capture of its size, where a screenshot can be had; SIGTERM ends the saver
# with status 0; a key ends it where keys can be typed; the window's title where the compositor
# tells it; and the compositor killed under the saver ends it with status 2 and one line. Where
# the compositor offers wp_fractional_scale_v1, the saver's buffers at scale 1.5 have the output's
# own pixels; swayidle starts it on labwc.
#   compositors_test.sh PATH_TO_ORVALEN KWIN_SCREENSHOT BARE_COMPOSITOR
#     KWIN_SCREENSHOT: tests/kwin_screenshot.cpp built; BARE_COMPOSITOR: tests/bare_compositor.cpp
set -u
source "$(dirname "$0")/script_helpers.sh"
source "$(dirname "$0")/compositor_checks.sh"
tools=$(dirname "$0")/../tools
source "$tools/xvfb.sh"
source "$tools/weston.sh"
source "$tools/kwin.sh"
source "$tools/mutter.sh"
source "$tools/cage.sh"
source "$tools/labwc.sh"
require swayidle grim wtype weston weston-screenshooter kwin_wayland mutter cage \
    dbus-daemon dbus-send Xvfb xdotool xwininfo import convert compare pgrep
kwin_screenshot=$(realpath "$2")
chmod 755 "$work"
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; session_stop; xvfb_stop
    rm -rf "$work"' EXIT

# The program, its plate and the bare compositor where the sessions' user can run them.
program=$(realpath "$1")
install_program "$work/program" "$program"
cp "$3" "$work/program/bare_compositor"
chmod -R a+rX "$work/program"
shot="$work/shot.png"

# What every output's pixels should match in sharpness: the frames of a capture at its size.
capture_at "$output"
reference="$work/capture-$output/frame_2s.png"
capture_at "$fractional"

# The compositor under test, set by each block below: besides compositor_checks.sh's runner,
# shooter and outputs, how to type a key (empty: none can be typed), and whether the block looked
# at the window's title.
typer=""
titled=no
# What the picture must be where it can be seen: the outputs filled, unless a block says else.
picture_check=expect_fills_outputs
start_saver() {
    "$runner" "$work/program/orvalen" "$@" >/dev/null 2>"$work/err" &
    saver=$!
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
    expect_ends "$1" "the compositor killed under it" 2
}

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

# check_session NAME SHOOTER TYPER START...: the saver's checks on a compositor that START brings
# up, asked for screenshots and keys by SHOOTER and TYPER ("" where it has none); then it stops,
# with the X server under it, if any.
check_session() {
    local name=$1
    runner=exec_in_session shooter=$2 typer=$3
    shift 3
    if "$@"; then check_compositor "$name"; else fail "$name starts"; fi
    session_stop
    xvfb_stop
}
# on_xvfb START...: START, on an X server of its own.
on_xvfb() { xvfb_start 1920x1080x24 && "$@"; }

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
check_session "Weston on X11" weston_shot weston_key on_xvfb weston_start "$work/weston-x11" x11 \
    "$output"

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
capture_at "$fine"
if [ "${kwin_version%%.*}" -ge 6 ]; then
    echo "note: KWin $kwin_version's --virtual --scale 1.5 gives an output of scale 1, and no" \
        "screenshot: the fractional scale is held on sway and labwc instead"
elif kwin_start "$work/kwin-fine" 1920x1080 1 1.5; then
    runner=exec_in_session shooter=kwin_native_shot
    kwin_native_shot() { kwin_shot "$kwin_screenshot" "$1" native; }
    start_saver
    settled_shot "$work/capture-$fine/frame_2s.png"
    [ -n "${SCREENSHOT:-}" ] && cp "$shot" "$SCREENSHOT-KWin-scale-1.5.png"
    expect "KWin at scale 1.5: the output's pixels" "$(look "$shot" | cut -d' ' -f1)" "$fine"
    expect_picture "KWin at scale 1.5 shows the picture" "$shot"
    expect_as_sharp "KWin at scale 1.5: as sharp as a capture of $fine" "$(sharpness "$shot")" \
        "$(sharpness "$work/capture-$fine/frame_2s.png")"
    kill -TERM "$saver"
    expect_ends_quietly "KWin at scale 1.5" SIGTERM
else fail "KWin at scale 1.5 starts"; fi
session_stop

echo "== Mutter $(version_of mutter), headless"
check_session "Mutter headless" "" "" mutter_start "$work/mutter" headless "$output"

echo "== Mutter $(version_of mutter), nested on Xvfb"
check_session "Mutter nested" mutter_shot mutter_key on_xvfb mutter_start "$work/mutter-nested" \
    nested "$output"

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
