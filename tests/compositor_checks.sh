# The checks the Wayland tests hold each compositor to (tests/wayland_test.sh on sway,
# tests/compositors_test.sh on the others). Source it after script_helpers.sh, with $program and
# $work set; each block of checks sets first
#   runner     how to run a program in the session, in place of the shell (exec_in_session...)
#   shooter    how to take a screenshot of the outputs, side by side, into a file (empty: none)
#   shot       where the screenshots go
#   reference  a capture's frame at the size of one output ($output, default 1280x720)
#   outputs    how many outputs, side by side (default 1)
# and then
#   capture_at SIZE                  a capture's frames at SIZE (WxH), in $work/capture-SIZE
#   settled_shot [CAPTURED_FRAME]    screenshots until one is like the capture
#   expect_fills_outputs NAME        the picture fills every output, to each of its edges
#   expect_desktop_is_not_picture NAME   the compositor's own desktop is not taken for it
#   expect_ends NAME HOW STATUS      the saver $saver ends with STATUS, saying what it should
#   expect_ends_quietly NAME HOW     the same with status 0, saying nothing
#   expect_fractional NAME OFFERS    at scale 1.5, the buffers have the output's own pixels
#   expect_swayidle_starts NAME      swayidle starts the saver, which shows the picture
#   version_of PACKAGE               the release's version of a compositor
# The saver runs as $work/program/orvalen (install_program), where the session can reach it.
output=1280x720
outputs=1
runner=""
shooter=""
# An output's edges, 64 pixels thick, at $output.
edges=("64x720+0+0" "64x720+1216+0" "1280x64+0+0" "1280x64+0+656")

capture_at() { # capture_at SIZE
    SDL_VIDEODRIVER=dummy "$program" --capture "$work/capture-$1" "$1" 3 >/dev/null 2>&1 ||
        fail "a capture at $1"
}

# Screenshots until one is as sharp as the capture (default the one at $output) and its first
# output like it, for at most 20 s: the first frame comes once the plate is read, and cage 0.1.4
# may show parts of the black frame before it for the first seconds, more than ten of them under
# the sanitizers on a busy machine. The last stays in $shot.
settled_shot() { # settled_shot [CAPTURED_FRAME]
    local captured=${1:-$reference} size
    size=$(identify -format '%wx%h' "$captured" 2>/dev/null)
    for _ in $(seq 40); do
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
# The saver $saver ends within 5 s with STATUS, and says what it should: nothing for status 0,
# one line that the display is lost for status 2.
expect_ends() { # expect_ends NAME HOW STATUS
    if [ -z "$saver" ]; then
        fail "$2 ends the saver ($1): it was not running"
        return
    fi
    wait_end 5
    expect "$2 ends the saver with status $3 ($1)" "$code" "$3"
    if [ "$3" = 0 ]; then
        expect "it says nothing ($1)" "$(cat "$work/err")" ""
    else
        expect "it says one line ($1)" "$(wc -l <"$work/err")" 1
        expect "the line says the display is lost ($1)" \
            "$(grep -c '^lost the connection to the display' "$work/err")" 1
    fi
}
expect_ends_quietly() { expect_ends "$1" "$2" 0; }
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
# The capture at $fractional is made first (capture_at). OFFERS: yes where the release's compositor is known to offer wp_fractional_scale_v1 (sway 1.8
# and later, labwc), so that a log without it fails there.
expect_fractional() { # expect_fractional NAME OFFERS
    local buffers
    "$runner" env WAYLAND_DEBUG=1 "$work/program/orvalen" >/dev/null 2>"$work/debug" &
    saver=$!
    settled_shot "$work/capture-$fractional/frame_2s.png"
    if grep -q '"wp_fractional_scale_manager_v1"' "$work/debug"; then
        buffers=$(grep -E 'wl_shm_pool[@#][0-9]+\.create_buffer\(' "$work/debug" | tail -n 2 |
            sed -E 's/.*create_buffer\([^,]*, [0-9]+, ([0-9]+), ([0-9]+),.*/\1x\2/' | sort -u)
        expect "$1: the buffers it settles on have the output's pixels" "$buffers" "$fractional"
        expect "$1: the screenshot is the output's pixels" "$(look "$shot" | cut -d' ' -f1)" \
            "$fractional"
        expect_picture "$1 shows the picture" "$shot"
        expect_as_sharp "$1: as sharp as a capture of $fractional" "$(sharpness "$shot")" \
            "$(sharpness "$work/capture-$fractional/frame_2s.png")"
    elif [ "$2" = yes ]; then
        fail "$1: the compositor offers wp_fractional_scale_v1 in the saver's log: $(head -c 300 "$work/debug")"
    else
        echo "note: $1 offers no wp_fractional_scale_v1 (sway before 1.8); not looked at"
    fi
    kill -TERM "$saver"
    wait_end 5
    expect "SIGTERM ends the saver with status 0 ($1)" "$code" 0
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

