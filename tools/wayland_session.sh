# What the compositors' start scripts (tools/weston.sh, kwin.sh, mutter.sh, cage.sh) share: a
# session's folder and user, its own D-Bus bus, the wait for its socket, and its end. Source it
# through them. Compositors refuse root or want a runtime folder of the user's, so as root the
# session and all in it run as the user nobody, and FOLDER must be one that user can reach.
#   session_prepare FOLDER        FOLDER/home and FOLDER/runtime (the session's HOME and
#                                 XDG_RUNTIME_DIR); forgets any earlier session's socket and bus
#   in_session COMMAND...         runs a command in the session (as its user, in its environment)
#   exec_in_session COMMAND...    the same in place of the shell: `exec_in_session ... &` makes $!
#                                 the command's own PID
#   session_bus_start             a D-Bus session bus of the session's own (session_bus is its
#                                 PID); its address goes to everything run in the session after
#   session_wait NAME LOG         waits up to 20 s for the compositor $compositor to make its
#                                 socket, then exports WAYLAND_DISPLAY; non-zero, with the log,
#                                 when it does not
#   session_stop                  ends the compositor, then the bus and the PIDs in
#                                 session_helpers, each by its PID, and waits for them
# The session's environment is HOME, XDG_RUNTIME_DIR, PATH, the sanitizers' options and, once
# there, WAYLAND_DISPLAY and the bus's address; never the caller's DISPLAY, so that a program run
# in a session on an X11 backend still finds only Wayland.
source "$(dirname "${BASH_SOURCE[0]}")/nobody.sh"
session_helpers=()
session_prepare() {
    session_folder=$1
    mkdir -p "$session_folder/home" "$session_folder/runtime"
    chmod 700 "$session_folder/runtime"
    [ "$(id -u)" -eq 0 ] && chown nobody "$session_folder/home" "$session_folder/runtime"
    unset WAYLAND_DISPLAY
    session_bus_address=""
    session_bus=""
    session_helpers=()
}

session_environment() {
    session_env=(HOME="$session_folder/home" XDG_RUNTIME_DIR="$session_folder/runtime"
        PATH=/usr/bin:/bin ASAN_OPTIONS="${ASAN_OPTIONS:-}")
    [ -n "${WAYLAND_DISPLAY:-}" ] && session_env+=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY")
    [ -n "${session_bus_address:-}" ] && session_env+=(DBUS_SESSION_BUS_ADDRESS="$session_bus_address")
    return 0
}

exec_in_session() {
    session_environment
    exec_as_nobody env -i "${session_env[@]}" "$@"
}

in_session() { (exec_in_session "$@"); }

session_bus_start() {
    local address="unix:path=$session_folder/runtime/bus"
    exec_in_session dbus-daemon --session --nofork --nopidfile --address="$address" \
        >"$session_folder/bus.log" 2>&1 &
    session_bus=$!
    for _ in $(seq 100); do
        [ -S "$session_folder/runtime/bus" ] && break
        sleep 0.1
    done
    session_bus_address=$address
}

session_wait() { # session_wait NAME LOG
    local socket=""
    for _ in $(seq 200); do
        socket=$(cd "$session_folder/runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n 1)
        [ -n "$socket" ] && break
        kill -0 "$compositor" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$socket" ]; then
        echo "$1 did not start:" >&2
        cat "$2" >&2
        return 1
    fi
    export WAYLAND_DISPLAY=$socket
}

session_stop() {
    local pid
    # The helpers are told to end before the compositor is waited for: cage 0.2 waits for its own
    # client, one of them, before it ends.
    [ -n "${compositor:-}" ] && kill "$compositor" 2>/dev/null
    for pid in "${session_helpers[@]}"; do
        kill "$pid" 2>/dev/null
    done
    [ -n "${compositor:-}" ] && wait "$compositor" 2>/dev/null
    for pid in "${session_helpers[@]}" ${session_bus:-}; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    compositor=""
    session_bus=""
    session_bus_address=""
    session_helpers=()
    unset WAYLAND_DISPLAY
}
