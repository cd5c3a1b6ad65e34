# cage (Debian 12's 0.1.4, Debian 13's 0.2), a kiosk on wlroots' headless backend (pixman, no input devices), for the scripts
# that run the saver on Wayland. cage runs one client of its own and ends with it; here that is
# a placeholder that waits, so that the program to test joins as any client does and the test
# holds its PID. Source it, then
#   cage_start FOLDER          sets compositor (cage's PID) and exports WAYLAND_DISPLAY; non-zero,
#                              with cage's words, when it does not come up within 20 s
#   cage_shot FILE             a PNG of the output (grim)
#   in_session / exec_in_session COMMAND...   as tools/wayland_session.sh says
#   cage_stop                  ends cage and its placeholder (0.2 waits for it before it ends)
# cage 0.1.4 has no virtual keyboard, so nothing types there; 0.2 has one, which wtype uses. Its
# headless output is 1280x720.
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"
cage_start() {
    local folder=$1
    session_prepare "$folder"
    exec_in_session env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        cage -- sleep infinity >"$folder/cage.log" 2>&1 &
    compositor=$!
    session_wait cage "$folder/cage.log" || return 1
    # cage 0.1.4 leaves its client running when it ends; 0.2 waits for it (session_stop ends it).
    for _ in $(seq 50); do
        session_helpers=($(pgrep -P "$compositor"))
        [ ${#session_helpers[@]} -gt 0 ] && break
        sleep 0.1
    done
}

cage_shot() { # cage_shot FILE
    in_session grim - >"$1"
}

cage_stop() { session_stop; }
