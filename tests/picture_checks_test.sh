#!/usr/bin/env bash
# The desktop tests' picture checks (script_helpers.sh), fed what a failed run leaves: no
# screenshot, an empty one, a shot that failed over an older one, a compositor's own desktop,
# the saver's window among other things, the picture mirrored, a missing capture, and
# libwayland's logs of both notations. Each must tell these from the saver's picture.
#   picture_checks_test.sh PATH_TO_ORVALEN
set -u
source "$(dirname "$0")/script_helpers.sh"
require convert compare identify import md5sum
program=$(realpath "$1")
trap 'rm -rf "$work"' EXIT

size=320x180
# The saver's screen a moment later than the references' frame, as a screenshot has it.
SDL_VIDEODRIVER=dummy "$program" --capture "$work/later" "$size" 33 >/dev/null 2>&1 ||
    fail "a capture at $size"
saver_screen="$work/later/frame_32s.png"

# Things that are not the saver's picture.
: >"$work/empty.png"
echo "not an image" >"$work/text.png"
convert -size "$size" xc:black "$work/black.png"
convert -size "$size" xc:'#3d5066' "$work/flat.png"
# A desktop's background of its own: a gradient under a panel, neither black nor one colour.
convert -size "$size" gradient:'#203040-#8090b0' -fill '#e0e0e0' -draw 'rectangle 0,0 319,9' \
    "$work/desktop.png"
convert "$saver_screen" -flop "$work/mirrored.png"
# The saver's window, a third smaller, in the middle of that desktop.
convert "$work/desktop.png" \( "$saver_screen" -resize 66% \) -gravity center -composite \
    "$work/window.png"

expect_check() { # expect_check NAME WANTED COMMAND...
    local name=$1 wanted=$2 got=fails
    shift 2
    "$@" && got=passes
    [ "$1" = shows_picture ] && name+=" ($picture_said)"
    expect "$name" "$got" "$wanted"
}

echo "== shows_picture"
expect_check "the saver's screen shows the picture" passes shows_picture "$saver_screen"
expect_check "a part of it, against that part of a capture" passes \
    shows_picture "$saver_screen" 160x90+80+45 "$(picture_reference $size)[160x90+80+45]"
expect_check "a missing screenshot" fails shows_picture "$work/none.png"
expect_check "an empty one" fails shows_picture "$work/empty.png"
expect_check "a file that is no image" fails shows_picture "$work/text.png"
expect_check "a black screen" fails shows_picture "$work/black.png"
expect_check "one flat colour" fails shows_picture "$work/flat.png"
expect_check "a desktop's own background" fails shows_picture "$work/desktop.png"
expect_check "the saver's window on a desktop" fails shows_picture "$work/window.png"
expect_check "the picture mirrored" fails shows_picture "$work/mirrored.png"
expect_check "a part that is not wholly in the image" fails \
    shows_picture "$saver_screen" 320x180+160+0
expect_check "a reference that is not there" fails \
    shows_picture "$saver_screen" "" "$work/none.png"
picture_program="$work/none" expect_check "no program to make a reference" fails \
    shows_picture "$saver_screen" 160x90+0+0
expect_check "a reference of another size" fails \
    shows_picture "$saver_screen" "" "$(picture_reference 160x90)"

echo "== x_shot"
cp "$saver_screen" "$work/shot.png"
DISPLAY=:none x_shot "$work/shot.png"
expect_check "a shot that fails leaves no older picture" fails shows_picture "$work/shot.png"

echo "== as_sharp"
reference=$(sharpness "$(picture_reference $size)")
expect_check "the saver's screen is as sharp as a capture" passes \
    as_sharp "$(sharpness "$saver_screen")" "$reference"
expect_check "a missing screenshot" fails as_sharp "$(sharpness "$work/none.png")" "$reference"
expect_check "a missing capture" fails \
    as_sharp "$(sharpness "$saver_screen")" "$(sharpness "$work/none.png")"
expect_check "both missing" fails \
    as_sharp "$(sharpness "$work/none.png")" "$(sharpness "$work/none.png")"
expect_check "a reference of no sharpness" fails as_sharp 0 0
expect_check "the picture enlarged from half its size" fails as_sharp \
    "$(convert "$saver_screen" -resize 50% -resize 200% png:- | sharpness -)" "$reference"

echo "== surface_commits"
cat >"$work/log-1.21" <<'LOG'
[2049101.123]  -> wl_surface@3.attach(wl_buffer@28, 0, 0)
[2049101.125]  -> wl_surface@3.commit()
[2049134.450]  -> wl_surface@3.commit()
LOG
cat >"$work/log-1.23" <<'LOG'
[2049101.123] {Default Queue}  -> wl_surface#3.attach(wl_buffer#28, 0, 0)
[2049101.125] {Default Queue}  -> wl_surface#3.commit()
[2049134.450] {Default Queue}  -> wl_surface#3.commit()
[2049134.460] {Default Queue}  -> wl_subsurface#9.set_position(0, 0)
LOG
expect "libwayland 1.21's log" "$(surface_commits "$work/log-1.21")" 2
expect "libwayland 1.23's log" "$(surface_commits "$work/log-1.23")" 2
expect "a log of no commits" "$(surface_commits "$work/empty.png")" 0

finish
