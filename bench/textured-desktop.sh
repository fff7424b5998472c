# shellcheck shell=bash
# The desktop that peers.sh and latency.sh measure on, inside the private Xvfb
# they run in; source this file, then call textured_desktop.
#
#   textured_desktop NAME W H
#                 makes the folder $work (removed at the end), starts openbox
#                 and waits until it manages the screen, and puts a W x H
#                 plasma picture on the root window
#   pids          processes to stop at the end: add each one started
#   stop PID...   ends and reaps each

pids=()
# Its loop variable is local: a caller's own "pid" (bash scopes dynamically)
# would otherwise become the last one stopped, and the caller's next stop "$pid"
# would miss its program, left running through every later measurement.
stop() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}

textured_desktop() {
    local name=$1 width=$2 height=$3
    work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX") || exit 1
    trap 'stop "${pids[@]}"; rm -rf "$work"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    openbox --sm-disable </dev/null >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    /usr/bin/convert -size "${width}x${height}" -seed 7 plasma:fractal -depth 8 "$work/screen.ppm" || exit 1
    /usr/bin/display -window root "$work/screen.ppm" 2>/dev/null # exits 1 even when it worked
}
