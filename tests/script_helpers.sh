# What the test scripts share. Source it: it makes a work folder, $work (the script removes it),
# and leaves SDL to pick the display's own driver. Then
#   pass NAME / fail NAME / expect NAME ACTUAL WANTED    count and print one check
#   wait_end SECONDS     waits for the process $saver to end: code is its status, or "running"
#   finish               prints "N passed, M failed" and returns non-zero on any failure
passed=0
failed=0
saver=""
work=$(mktemp -d)
unset SDL_VIDEODRIVER

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
expect() {
    if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', wanted '$3'"; fi
}

# Not in a subshell: only the shell that started the saver can collect its status.
wait_end() {
    code=running
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$saver" 2>/dev/null; then
            wait "$saver"
            code=$?
            saver=""
            return
        fi
        sleep 0.1
    done
}

finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}
