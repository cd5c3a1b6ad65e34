# What the test scripts share. Source it: it makes a work folder, $work (the script removes it),
# and leaves SDL to pick the display's own driver. Then
#   install_program FOLDER PROGRAM   the program as FOLDER/orvalen, the plate beside PROGRAM beside
#                                    it, where any user can read and run them
#   exec_as_nobody COMMAND...        tools/nobody.sh's: the command as the user nobody when run as
#                                    root, in place of the shell (so that $! is its PID)
#   require TOOL...      fails the script at once, naming each tool that is not on PATH
#   pass NAME / fail NAME / expect NAME ACTUAL WANTED    count and print one check
#   wait_end SECONDS     waits for the process $saver to end: code is its status, or "running"
#   finish               checks that nothing the script started is left running, prints
#                        "N passed, M failed" and returns non-zero on any failure
#   look IMAGE [GEOMETRY]            "WxH mean spread" of an image or a part of it (WxH+X+Y),
#                                    its grey levels from 0 to 1
#   is_number WORD                   succeeds when the word is a number ImageMagick or awk
#                                    prints (so an error message is never measured as 0)
#   picture_reference SIZE           prints the path of a capture's frame at SIZE (WxH), made
#                                    once by $picture_program (default $program) with the plate
#                                    beside it; fails without
#   likeness IMAGE GEOMETRY REFERENCE   how far apart a part of an image (whole: an empty
#                                    GEOMETRY) and a reference of its size are, made small and
#                                    grey: root mean square, 0 (alike) to 1; fails without both
#                                    or when their sizes differ
#   shows_picture IMAGE [GEOMETRY [REFERENCE]]   succeeds when that shows the saver's picture: the
#                                    image is there, the part lies wholly in it, is neither black
#                                    nor one flat colour, and is like a capture of its size
#                                    (REFERENCE: another image of its size, which may name a
#                                    part, FILE[WxH+X+Y]); why not is in $picture_said
#   expect_picture NAME IMAGE [GEOMETRY [REFERENCE]]   one check of shows_picture
#   expect_screen_picture NAME IMAGE [GEOMETRY [REFERENCE]]   the same of the X screen, shot anew
#                                    into IMAGE until it shows the picture, for at most 5 s
#   x_shot IMAGE                     the X screen shot into IMAGE, anew: no image is left there
#                                    when the shot fails
#   surface_commits LOG              how many surfaces' commits libwayland's log (WAYLAND_DEBUG)
#                                    holds
#   sharpness IMAGE [GEOMETRY]       the mean step in grey between horizontal neighbours, 0 to 255
#   as_sharp SHARPNESS REFERENCE     succeeds when both are numbers and the sharpness is within
#                                    15 % of the reference, which is more than 0
#   expect_as_sharp NAME SHARPNESS REFERENCE   one check of as_sharp
#   xscreensaver_up PID LOG          waits up to 20 s for the xscreensaver started as PID to answer
#                                    (asked through the script's own `user`); a check that fails
#                                    with its log when it ends or stays silent
#   xscreensaver_unblank LOG         asks that xscreensaver (started with --verbose, logging to
#                                    LOG) to unblank, and waits until it has told its savers to end
passed=0
failed=0
saver=""
work=$(mktemp -d)
unset SDL_VIDEODRIVER
source "$(dirname "${BASH_SOURCE[0]}")/../tools/nobody.sh"

install_program() { # install_program FOLDER PROGRAM
    mkdir -p "$1" && cp "$2" "$1/orvalen" &&
        cp "$(dirname "$(realpath "$2")")/plate.png" "$1/plate.png" && chmod -R a+rX "$1"
}

require() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "FAILED: missing tools: ${missing[*]}"
    echo "0 passed, 1 failed"
    exit 1
}

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
expect() {
    if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', wanted '$3'"; fi
}

# Waits up to SECONDS for the saver to end, looking every STEP seconds (0.1 unless told); code is
# its status, or "running". Not in a subshell: only the shell that started the saver can collect
# its status.
wait_end() { # wait_end SECONDS [STEP]
    local step=${2:-0.1} looks
    looks=$(awk -v seconds="$1" -v step="$step" 'BEGIN { print int(seconds / step + 0.5) }')
    code=running
    for _ in $(seq "$looks"); do
        if ! kill -0 "$saver" 2>/dev/null; then
            wait "$saver"
            code=$?
            saver=""
            return
        fi
        sleep "$step"
    done
}

look() {
    convert "$1" ${2:+-crop "$2" +repage} -colorspace Gray \
        -format '%[w]x%[h] %[fx:mean] %[fx:standard_deviation]' info: 2>&1
}
is_number() { [[ "$1" =~ ^[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$ ]]; }

# The reference pictures: frames of captures, each at the size of a view. The view's motion is
# slow (its zoom changes by under 3 % in ten seconds), so the frame at 2 s is like the saver's
# screen in the first seconds of its run, or a minute later, at any size.
picture_program=""
picture_reference() { # picture_reference SIZE
    local drawer=${picture_program:-$program} folder
    [[ "$1" =~ ^[0-9]+x[0-9]+$ ]] || return 1
    # One folder for each program (each has its own plate beside it) and size.
    folder="$work/picture-reference-$(echo "$drawer" | md5sum | cut -c1-8)-$1"
    [ -s "$folder/frame_2s.png" ] ||
        SDL_VIDEODRIVER=dummy "$drawer" --capture "$folder" "$1" 2.1 >/dev/null 2>&1
    [ -s "$folder/frame_2s.png" ] && echo "$folder/frame_2s.png"
}
# Both made 20 times smaller, which keeps the plate's shapes and loses the stars and the few
# pixels the view has moved by; grey, since a 15 or 16-bit screen keeps fewer shades of colour.
likeness() { # likeness IMAGE GEOMETRY REFERENCE
    rm -f "$work/likeness-seen.png" "$work/likeness-wanted.png"
    convert "$1" ${2:+-crop "$2" +repage} -colorspace Gray -resize 5% "$work/likeness-seen.png" \
        2>/dev/null &&
        convert "$3" +repage -colorspace Gray -resize 5% "$work/likeness-wanted.png" 2>/dev/null ||
        return 1
    # compare would look for the smaller inside the larger.
    [ "$(identify -format '%wx%h' "$work/likeness-seen.png")" = \
        "$(identify -format '%wx%h' "$work/likeness-wanted.png")" ] || return 1
    compare -metric RMSE "$work/likeness-seen.png" "$work/likeness-wanted.png" null: 2>&1 |
        sed -n 's/^[0-9.e+-]* (\([0-9.e+-]*\))$/\1/p' | grep .
}
# At most this far from the reference is the saver's picture. A screenshot of the saver is 0.001
# to 0.03 from a capture of its size in its first minute (the view drifts and comes back); its
# window on a black desktop is 0.08, the picture mirrored 0.1, a black screen 0.18.
PICTURE_LIKENESS=0.05
picture_said=""
shows_picture() { # shows_picture IMAGE [GEOMETRY [REFERENCE]]
    local image=$1 geometry=${2:-} reference=${3:-} seen size mean spread apart
    picture_said="no image $image"
    [ -s "$image" ] || return 1
    seen=$(look "$image" "$geometry")
    picture_said="$seen"
    read -r size mean spread _ <<<"$seen"
    [[ "$size" =~ ^[0-9]+x[0-9]+$ ]] && is_number "$mean" && is_number "$spread" || return 1
    if [ -n "$geometry" ] && [ "$size" != "${geometry%%+*}" ]; then
        picture_said="the part $geometry is not wholly in the image: $seen"
        return 1
    fi
    picture_said="black or one flat colour: $seen"
    awk -v mean="$mean" -v spread="$spread" 'BEGIN { exit !(mean > 0.08 && spread > 0.03) }' ||
        return 1
    if [ -z "$reference" ] && ! reference=$(picture_reference "$size"); then
        picture_said="no capture at $size to compare with: $seen"
        return 1
    fi
    apart=$(likeness "$image" "$geometry" "$reference")
    picture_said="$seen, $apart from the reference (at most $PICTURE_LIKENESS)"
    is_number "$apart" || {
        picture_said="cannot be compared with $reference: $seen"
        return 1
    }
    awk -v apart="$apart" -v most="$PICTURE_LIKENESS" 'BEGIN { exit !(apart <= most) }'
}
expect_picture() { # expect_picture NAME IMAGE [GEOMETRY [REFERENCE]]
    local name=$1
    shift
    if shows_picture "$@"; then pass "$name ($picture_said)"; else fail "$name: $picture_said"; fi
}
x_shot() { # x_shot IMAGE
    rm -f "$1"
    import -window root "$1" 2>/dev/null
}
# The first frame comes once the plate is read and its levels made, and a daemon may fade the
# screen out first: on a loaded machine that takes a few seconds.
expect_screen_picture() { # expect_screen_picture NAME IMAGE [GEOMETRY [REFERENCE]]
    for _ in $(seq 10); do
        x_shot "$2"
        shows_picture "${@:2}" && break
        sleep 0.5
    done
    expect_picture "$@"
}
# libwayland 1.21 names an object wl_surface@N in its log, 1.23 wl_surface#N.
surface_commits() { grep -cE 'wl_surface[@#][0-9]+\.commit\(\)' "$1"; }
sharpness() {
    convert "$1" ${2:+-crop "$2" +repage} -colorspace Gray \( +clone -roll +1+0 \) \
        -compose difference -composite -format '%[fx:mean * 255]' info: 2>&1
}
as_sharp() {
    is_number "$1" && is_number "$2" &&
        awk -v got="$1" -v wanted="$2" \
            'BEGIN { exit !(wanted > 0 && got >= 0.85 * wanted && got <= 1.15 * wanted) }'
}
expect_as_sharp() {
    if as_sharp "$2" "$3"; then
        pass "$1 ($2 against $3)"
    else
        fail "$1: sharpness $2 against $3"
    fi
}

# Nothing the script started may be left: no background job of its own but the X server
# (xvfb_stop ends that), and, run as root, no process of the user nobody that it ran things as.
nobody_before=" $(ps -u nobody -o pid= | tr -s ' \n' ' ') "
expect_nothing_left() {
    local left pid
    left=$(jobs -pr | grep -vx "${xvfb_pid:-}" | paste -sd, -)
    [ -z "$left" ] && pass "nothing the test started is left running" ||
        fail "left running: $(ps -o pid=,args= -p "$left")"
    if [ "$(id -u)" -eq 0 ]; then
        left=""
        # Only processes of this script's: they live in its work folder (HOME or XDG_RUNTIME_DIR).
        for pid in $(ps -u nobody -o pid=,stat= | awk '$2 !~ /^Z/ {print $1}'); do
            [[ "$nobody_before" == *" $pid "* ]] && continue
            tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q "^[A-Z_]*=$work/" &&
                left+="$(ps -o pid=,args= -p "$pid")"$'\n'
        done
        [ -z "$left" ] && pass "nothing it ran as nobody is left running" ||
            fail "left running as nobody: $left"
    fi
}

finish() {
    expect_nothing_left
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}

# A loaded machine can take several seconds to bring the daemon up.
xscreensaver_up() { # xscreensaver_up PID LOG
    for _ in $(seq 200); do
        user xscreensaver-command -version >/dev/null 2>&1 && return 0
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    fail "xscreensaver answers: $(tr '\n' ' ' <"$2")"
}

# XScreenSaver's daemon answers a command, and its graphics process acts on the daemon's SIGTERM,
# each from its own event loop, which can take seconds on a loaded machine. The savers' own time
# to end counts from the moment the graphics process sends them SIGTERM, which its verbose log
# says just before.
xscreensaver_unblank() { # xscreensaver_unblank LOG
    local told
    told=$(grep -c ": killing pid" "$1")
    user xscreensaver-command -deactivate >/dev/null 2>&1 ||
        user xscreensaver-command -deactivate >/dev/null 2>&1
    for _ in $(seq 1200); do
        [ "$(grep -c ": killing pid" "$1")" -gt "$told" ] && return 0
        sleep 0.05
    done
    fail "xscreensaver tells its savers to end: $(tail -n 20 "$1" | tr '\n' ' ')"
}
