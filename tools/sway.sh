# sway's headless backend (pixman, no input devices), for the scripts that run the saver on
# Wayland. Source it, then
#   sway_start FOLDER [OUTPUT]   OUTPUT as sway's config takes it after "output HEADLESS-1",
#                                default "mode 1280x720"; FOLDER gets the session's home and
#                                runtime folder
#   in_sway COMMAND...           runs a command in the session (as its user)
#   exec_in_sway COMMAND...      the same in place of the shell: `exec_in_sway ... &` makes $!
#                                the command's own PID
#   sway_stop
# sway refuses to run as root, so as root the session and all in it run as the user nobody, and
# FOLDER must be one that user can reach. sway_start sets compositor (sway's PID) and exports
# WAYLAND_DISPLAY and SWAYSOCK; it returns non-zero, with sway's words, when sway does not come
# up within 10 s.
sway_as=()
sway_start() {
    local folder=$1 output=${2:-mode 1280x720} socket=""
    sway_folder=$folder
    mkdir -p "$folder/home" "$folder/runtime"
    chmod 700 "$folder/runtime"
    sway_as=()
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody "$folder/home" "$folder/runtime"
        sway_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    echo "output HEADLESS-1 $output" >"$folder/sway.conf"
    chmod 644 "$folder/sway.conf"
    unset WAYLAND_DISPLAY SWAYSOCK
    exec_in_sway env WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$folder/sway.conf" \
        >"$folder/sway.log" 2>&1 &
    compositor=$!
    for _ in $(seq 100); do
        socket=$(cd "$folder/runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n 1)
        [ -n "$socket" ] && ls "$folder/runtime"/sway-ipc.* >/dev/null 2>&1 && break
        socket=""
        sleep 0.1
    done
    if [ -z "$socket" ]; then
        echo "sway did not start:" >&2
        cat "$folder/sway.log" >&2
        return 1
    fi
    export WAYLAND_DISPLAY=$socket
    SWAYSOCK=$(ls "$folder/runtime"/sway-ipc.* | head -n 1)
    export SWAYSOCK
}

# The session's environment, and nothing else of the caller's but the sanitizers' options.
sway_environment() {
    sway_env=(HOME="$sway_folder/home" XDG_RUNTIME_DIR="$sway_folder/runtime" PATH=/usr/bin:/bin
        ASAN_OPTIONS="${ASAN_OPTIONS:-}")
    # Set only once sway runs: sway itself takes a SWAYSOCK it finds as its socket's path.
    [ -n "${WAYLAND_DISPLAY:-}" ] && sway_env+=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY")
    [ -n "${SWAYSOCK:-}" ] && sway_env+=(SWAYSOCK="$SWAYSOCK")
    return 0
}

in_sway() {
    sway_environment
    "${sway_as[@]}" env -i "${sway_env[@]}" "$@"
}

exec_in_sway() {
    sway_environment
    exec "${sway_as[@]}" env -i "${sway_env[@]}" "$@"
}

sway_stop() {
    [ -n "${compositor:-}" ] || return 0
    kill "$compositor" 2>/dev/null
    wait "$compositor" 2>/dev/null
    compositor=""
    unset WAYLAND_DISPLAY SWAYSOCK
}
