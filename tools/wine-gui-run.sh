#!/usr/bin/env bash
# Runs a cross-built Windows program with windows under Wine on $DISPLAY (a
# private Xvfb, usually), in a Wine session of its own: a session started for
# another display, or for none, would put the program's windows there.
#
#   wine-gui-run.sh [--window-manager] PROGRAM.exe [ARG]...
#
#   --window-manager   runs openbox on the display for as long as the program
#
# The prefix is that of wine-run.sh. Whatever else runs in it is ended first, and
# the session is ended afterwards. The program's exit code is returned.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/wine-env.sh
. "$root/tools/wine-env.sh"
wine_fixed_layout "$@"

window_manager=
if [ "${1:-}" = --window-manager ]; then
    window_manager=1
    shift
fi
[ $# -ge 1 ] || { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "wine-gui-run.sh: no DISPLAY" >&2; exit 2; }

prefix=${TIVOREL_WINEPREFIX:-$(wine_prefix_of "$1")} || exit 2
wine_env "$prefix"
wine_prefix_ready || exit 1

openbox_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    wine_server_stop
    if [ -n "$openbox_pid" ]; then
        kill "$openbox_pid" 2>/dev/null
        wait "$openbox_pid" 2>/dev/null
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

wine_server_stop
if [ -n "$window_manager" ]; then
    openbox --sm-disable </dev/null >/dev/null 2>&1 &
    openbox_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
fi
wine_server_start
wine "$@" &
program_pid=$!
wait "$program_pid"
status=$?
program_pid=
exit "$status"
