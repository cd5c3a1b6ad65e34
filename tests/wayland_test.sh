#!/usr/bin/env bash
# The saver on Wayland: sway's headless backend, looked at with grim, typed at with wtype.
#   wayland_test.sh PATH_TO_ORVALEN
# sway refuses to run as root, so as root everything here runs as the user nobody.
set -u
source "$(dirname "$0")/script_helpers.sh"
chmod 755 "$work"
compositor=""
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; [ -n "$compositor" ] && kill "$compositor" 2>/dev/null; rm -rf "$work"' EXIT

# The program and its plate where any user can run them, and a home and runtime folder.
mkdir "$work/program" "$work/home" "$work/runtime"
cp "$1" "$work/program/orvalen"
cp "$(dirname "$(realpath "$1")")/plate.png" "$work/program/plate.png"
chmod -R a+rX "$work/program"
chmod 700 "$work/runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$work/home" "$work/runtime"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
user() {
    "${as_user[@]}" env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin \
        WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@"
}
# The same in the background (user_exec ... &): exec, so $! is the command's own PID.
user_exec() {
    exec "${as_user[@]}" env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin \
        WAYLAND_DISPLAY="${WAYLAND_DISPLAY:-}" ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@"
}

echo 'output HEADLESS-1 mode 1280x720' >"$work/sway.conf"
chmod 644 "$work/sway.conf"
user_exec env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
compositor=$!
for _ in $(seq 100); do
    socket=$(cd "$work/runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n 1)
    [ -n "$socket" ] && break
    sleep 0.1
done
if [ -z "$socket" ]; then
    echo "FAILED: sway did not start"
    cat "$work/sway.log"
    exit 1
fi
export WAYLAND_DISPLAY=$socket

for words in "" "--windowed"; do
    user_exec "$work/program/orvalen" $words >/dev/null 2>"$work/err" &
    saver=$!
    sleep 2.5
    user grim "$work/home/screen.png"
    expect "sway's screenshot is the output's size ($words)" \
        "$(look "$work/home/screen.png" | cut -d' ' -f1)" 1280x720
    expect_picture "sway shows the picture ($words)" "$work/home/screen.png"
    [ -n "${SCREENSHOT:-}" ] && cp "$work/home/screen.png" "$SCREENSHOT-sway$words.png"
    # The virtual keyboard is made first and typed on a moment later, once the saver has it.
    user wtype -s 600 -k space
    wait_end 5
    expect "a key ends the saver on sway ($words)" "$code" 0
    expect "it says nothing ($words)" "$(cat "$work/err")" ""
done

kill "$compositor"
wait "$compositor" 2>/dev/null
compositor=""
finish
