# sway (Debian 12's 1.7, Debian 13's 1.10) on its headless backend (pixman, no input devices),
# for the scripts that run the saver on Wayland. Source it, then
#   sway_start FOLDER [OUTPUT]   OUTPUT as sway's config takes it after "output HEADLESS-1",
#                                default "mode 1280x720"; FOLDER gets the session's home and
#                                runtime folder
#   in_sway COMMAND...           runs a command in the session (as its user)
#   exec_in_sway COMMAND...      the same in place of the shell: `exec_in_sway ... &` makes $!
#                                the command's own PID
#   sway_stop
# The session is tools/wayland_session.sh's: as root it runs as the user nobody, and FOLDER must
# be one that user can reach. sway_start sets compositor (sway's PID) and exports WAYLAND_DISPLAY
# and SWAYSOCK; it returns non-zero, with sway's words, when sway does not come up.
source "$(dirname "${BASH_SOURCE[0]}")/wayland_session.sh"

sway_start() {
    local folder=$1 output=${2:-mode 1280x720}
    session_prepare "$folder"
    # sway itself takes a SWAYSOCK it finds as its socket's path.
    unset SWAYSOCK
    echo "output HEADLESS-1 $output" >"$folder/sway.conf"
    chmod 644 "$folder/sway.conf"
    exec_in_session env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$folder/sway.conf" >"$folder/sway.log" 2>&1 &
    compositor=$!
    session_wait sway "$folder/sway.log" || return 1
    # Its IPC socket, which swaymsg talks to, comes a moment after the Wayland one.
    for _ in $(seq 100); do
        ls "$folder/runtime"/sway-ipc.* >/dev/null 2>&1 && break
        sleep 0.1
    done
    SWAYSOCK=$(ls "$folder/runtime"/sway-ipc.* 2>/dev/null | head -n 1)
    if [ -z "$SWAYSOCK" ]; then
        echo "sway did not start:" >&2
        cat "$folder/sway.log" >&2
        return 1
    fi
    export SWAYSOCK
}

in_sway() { in_session env ${SWAYSOCK:+SWAYSOCK="$SWAYSOCK"} "$@"; }
exec_in_sway() { exec_in_session env ${SWAYSOCK:+SWAYSOCK="$SWAYSOCK"} "$@"; }

sway_stop() {
    session_stop
    unset SWAYSOCK
}
