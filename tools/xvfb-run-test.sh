#!/usr/bin/env bash
# Runs one command against a private Xvfb and stops that server again, whatever
# the command does. Several of these run side by side (ctest -j, other builds on
# the same machine), so the display number is whatever Xvfb finds free.
#
#   xvfb-run-test.sh [--screen WxHxD] [--dpi N] [--timeout SECONDS] [--xvfb-arg ARG]... -- COMMAND [ARG]...
#
# The command's exit code is returned; 124 when the overall timeout ended it.
set -u

usage() {
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

screen=1280x1024x24
dpi=
timeout_seconds=
xvfb_args=()
while [ $# -gt 0 ]; do
    case $1 in
    --screen | -s) [ $# -ge 2 ] || usage; screen=$2; shift 2 ;;
    --dpi | -dpi) [ $# -ge 2 ] || usage; dpi=$2; shift 2 ;;
    --timeout | -t) [ $# -ge 2 ] || usage; timeout_seconds=$2; shift 2 ;;
    --xvfb-arg) [ $# -ge 2 ] || usage; xvfb_args+=("$2"); shift 2 ;;
    --) shift; break ;;
    -h | --help) usage ;;
    *) echo "xvfb-run-test.sh: unknown option '$1'" >&2; usage ;;
    esac
done
[ $# -ge 1 ] || usage
[ -n "$dpi" ] && xvfb_args+=(-dpi "$dpi")

workdir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb-run-test.XXXXXX") || exit 1
xvfb_pid=
command_pid=
stop() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null
        wait "$1" 2>/dev/null
    fi
}
trap 'stop "$command_pid"; stop "$xvfb_pid"; rm -rf "$workdir"' EXIT
# A signal must still run the EXIT trap, or the server would outlive us.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Xvfb writes the display number into this pipe once it accepts clients. We hold
# the pipe open both ways so that reading cannot see end-of-file before it writes.
mkfifo "$workdir/displayfd" || exit 1
exec {display_fd}<>"$workdir/displayfd"

# -noreset: without it the server resets whenever its last client leaves, which
# throws away what a test set up (root background, RandR monitors) between steps.
Xvfb -displayfd "$display_fd" -noreset -nolisten tcp -screen 0 "$screen" "${xvfb_args[@]}" \
    >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!

# Waits in short steps so that a server that dies at once (a bad option, no
# free display) is reported at once rather than after the whole wait. A step that
# times out in mid-line keeps what it read. The whole wait is long: on a busy
# machine the server has been seen to take over 20 s to start.
display=
started=
for _ in $(seq 600); do
    part=
    if read -r -t 0.2 -u "$display_fd" part; then
        display+=$part
        started=1
        break
    fi
    display+=$part
    kill -0 "$xvfb_pid" 2>/dev/null || break
done
if [ -z "$started" ] || [ -z "$display" ]; then
    echo "xvfb-run-test.sh: Xvfb did not start; its output:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi
exec {display_fd}>&-
export DISPLAY=":$display"

# In the background, so that a signal to us is handled at once rather than when the
# command ends; stdin is passed on explicitly, as a background job would lose it.
if [ -n "$timeout_seconds" ]; then
    timeout --kill-after=5 "$timeout_seconds" "$@" <&0 &
else
    "$@" <&0 &
fi
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
[ "$status" -eq 124 ] && [ -n "$timeout_seconds" ] &&
    echo "xvfb-run-test.sh: '$1' did not end within $timeout_seconds s" >&2
exit "$status"
