# What the test scripts share. Source it: it makes a work folder, $work (the script removes it),
# and leaves SDL to pick the display's own driver. Then
#   require TOOL...      fails the script at once, naming each tool that is not on PATH
#   pass NAME / fail NAME / expect NAME ACTUAL WANTED    count and print one check
#   wait_end SECONDS     waits for the process $saver to end: code is its status, or "running"
#   finish               checks that nothing the script started is left running, prints
#                        "N passed, M failed" and returns non-zero on any failure
#   look IMAGE [GEOMETRY]            "WxH mean spread" of an image or a part of it (WxH+X+Y),
#                                    its grey levels from 0 to 1
#   shows_picture IMAGE [GEOMETRY]   succeeds when that shows the picture: neither black nor one
#                                    flat colour
#   expect_picture NAME IMAGE [GEOMETRY]   one check of shows_picture
#   expect_screen_picture NAME IMAGE [GEOMETRY]   the same of the screen, shot into IMAGE, once
#                                    it shows the picture or after 5 s
#   sharpness IMAGE [GEOMETRY]       the mean step in grey between horizontal neighbours, 0 to 255
#   as_sharp SHARPNESS REFERENCE     succeeds when the sharpness is within 15 % of the reference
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
shows_picture() { look "$@" | awk '{ exit !($2 > 0.08 && $3 > 0.03) }'; }
expect_picture() {
    local name=$1
    shift
    if shows_picture "$@"; then pass "$name"; else fail "$name: $(look "$@")"; fi
}
# The first frame comes once the plate is read and its levels made, and a daemon may fade the
# screen out first: on a loaded machine that takes a few seconds.
expect_screen_picture() { # expect_screen_picture NAME IMAGE [GEOMETRY]
    for _ in $(seq 10); do
        import -window root "$2" 2>/dev/null
        shows_picture "${@:2}" && break
        sleep 0.5
    done
    expect_picture "$@"
}
sharpness() {
    convert "$1" ${2:+-crop "$2" +repage} -colorspace Gray \( +clone -roll +1+0 \) \
        -compose difference -composite -format '%[fx:mean * 255]' info: 2>&1
}
as_sharp() { awk -v got="$1" -v wanted="$2" 'BEGIN { exit !(got >= 0.85 * wanted && got <= 1.15 * wanted) }'; }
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
