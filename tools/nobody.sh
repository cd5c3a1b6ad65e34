# Runs a command as the user nobody when the caller is root, since the daemons and compositors
# refuse to run savers (or themselves) as root; otherwise as the caller. Source it, then
#   exec_as_nobody COMMAND...   in place of the shell: `exec_as_nobody ... &` makes $! the
#                               command's own PID, and `(exec_as_nobody ...)` runs it and waits
exec_as_nobody() {
    [ "$(id -u)" -eq 0 ] && exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
    exec "$@"
}
