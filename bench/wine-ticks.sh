#!/usr/bin/env bash
# Measures the Windows program under Wine on a private Xvfb while the pointer
# moves across the screen: ticks delivered per second, and the CPU (% of one
# core) of the program, of the wineserver and of the X server. The program is
# tivorel_win32_tick_probe.exe, the program itself with a tick counter
# (bench/WineTickProbe.cpp), built here on demand.
#
#   wine-ticks.sh [--build DIR] [--seconds N] [--move-ms N] [--pointer MODE] [--screen WxHxD]
#
#   --build DIR    the Windows build folder (default build/windows)
#   --seconds N    length of the measured window (default 10)
#   --move-ms N    the pointer moves every N ms (default 4)
#   --pointer MODE moving (default), still (parked right of the window) or
#                  magnifier (parked over the magnifier: the noise view)
#   --screen       passed to Xvfb (default 1280x1024x24)
#
# It uses the build folder's Wine prefix and stops whatever else runs in it.
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

usage() {
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build=$root/build/windows
seconds=10
move_ms=4
pointer=moving
screen=1280x1024x24
inner=
while [ $# -gt 0 ]; do
    case $1 in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --move-ms) [ $# -ge 2 ] || usage; move_ms=$2; shift 2 ;;
    --pointer) [ $# -ge 2 ] || usage; pointer=$2; shift 2 ;;
    --screen) [ $# -ge 2 ] || usage; screen=$2; shift 2 ;;
    --inner) inner=1; shift ;;
    -h | --help) usage ;;
    *) echo "wine-ticks.sh: unknown option '$1'" >&2; usage ;;
    esac
done
case $pointer in moving | still | magnifier) ;; *) echo "wine-ticks.sh: unknown pointer mode '$pointer'" >&2; usage ;; esac
build=$(cd "$build" 2>/dev/null && pwd) || { echo "wine-ticks.sh: no build folder $build" >&2; exit 1; }
probe=$build/bench/tivorel_win32_tick_probe.exe

# This first part builds the probe and starts the private server; the measuring
# runs inside it.
if [ -z "$inner" ]; then
    cmake --build "$build" --target tivorel_win32_tick_probe >/dev/null ||
        { echo "wine-ticks.sh: could not build tivorel_win32_tick_probe in $build" >&2; exit 1; }
    exec "$root/tools/xvfb-run-test.sh" --screen "$screen" --timeout $((seconds + 120)) -- \
        "$0" --inner --build "$build" --seconds "$seconds" --move-ms "$move_ms" --pointer "$pointer"
fi

# shellcheck source=tools/wine-env.sh
. "$root/tools/wine-env.sh"
wine_fixed_layout --inner --build "$build" --seconds "$seconds" --move-ms "$move_ms" --pointer "$pointer"
wine_env "${TIVOREL_WINEPREFIX:-$build/wine-prefix}"
wine_prefix_ready || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/wine-ticks.XXXXXX") || exit 1
openbox_pid=
mover_pid=
probe_pid=
cleanup() {
    for pid in $mover_pid $probe_pid $openbox_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    wine_server_stop
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "wine-ticks.sh: $*" >&2
    exit 1
}

# utime + stime of a process, in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    stat=${stat##*) } # the command name may hold spaces
    # shellcheck disable=SC2086
    set -- $stat
    echo $((${12} + ${13}))
}

# The processes are found by what they are, not by name alone: the wineserver
# of this prefix (wine_server_pid), and the X server started by xvfb-run-test.sh
# above us.
processes() {
    local dir
    for dir in /proc/[0-9]*; do
        echo "${dir#/proc/}"
    done
}

our_xvfb() {
    local ancestor=$$ pid
    while [ "$ancestor" -gt 1 ]; do
        for pid in $(processes); do
            [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || continue
            [ "$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null)" = "$ancestor" ] && echo "$pid" && return
        done
        ancestor=$(awk '{print $4}' "/proc/$ancestor/stat")
    done
}

wine_server_stop
xsetroot -solid "#3070c0"
openbox --sm-disable </dev/null >/dev/null 2>&1 &
openbox_pid=$!
wine_server_start

cd "$work" || exit 1
wine "$probe" ticks.txt "$seconds" </dev/null >"$work/probe.log" 2>&1 &
probe_pid=$!

# The pointer sweeps a rectangle right of the window, one step every move_ms;
# or rests there, or on the magnifier once the window is up.
if [ "$pointer" = moving ]; then
    moves=$(((seconds + 30) * 1000 / move_ms))
    pause=$(awk -v ms="$move_ms" 'BEGIN { printf "%.3f", ms / 1000 }')
    awk -v n="$moves" -v pause="$pause" 'BEGIN {
        for (i = 0; i < n; i++) {
            x = 500 + (i * 7) % 600; y = 300 + (i * 3) % 400
            printf "mousemove %d %d sleep %s ", x, y, pause
        }
    }' >"$work/moves"
    # shellcheck disable=SC2046
    xdotool $(cat "$work/moves") >/dev/null 2>&1 &
    mover_pid=$!
else
    xdotool mousemove 700 500
fi

for _ in $(seq 600); do
    grep -q '^start' "$work/ticks.txt" 2>/dev/null && break
    kill -0 "$probe_pid" 2>/dev/null || fail "the probe ended before its first ticks: $(cat "$work/probe.log")"
    sleep 0.1
done
grep -q '^start' "$work/ticks.txt" 2>/dev/null || fail "no ticks within 60 s"
if [ "$pointer" = magnifier ]; then
    # The magnifier's middle: Image1 is 190 x 130 at (113, 16) in the client area,
    # which is the X window Wine maps under a window manager.
    window=$(xdotool search --name '^Tivorel$' | head -n 1)
    [ -n "$window" ] || fail "cannot find the program's window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # shellcheck disable=SC2153
    xdotool mousemove $((X + 113 + 95)) $((Y + 16 + 65))
fi

server_pid=$(wine_server_pid | head -n 1)
xvfb_pid=$(our_xvfb)
[ -n "$server_pid" ] || fail "cannot find the wineserver of $WINEPREFIX"
[ -n "$xvfb_pid" ] || fail "cannot find the Xvfb of this run"
started=$(date +%s.%N)
probe_before=$(cpu_ticks "$probe_pid")
server_before=$(cpu_ticks "$server_pid")
xvfb_before=$(cpu_ticks "$xvfb_pid")

for _ in $(seq $(((seconds + 30) * 10))); do
    grep -q '^ticks=' "$work/ticks.txt" && break
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
done
probe_after=$(cpu_ticks "$probe_pid")
server_after=$(cpu_ticks "$server_pid")
xvfb_after=$(cpu_ticks "$xvfb_pid")
ended=$(date +%s.%N)
result=$(grep '^ticks=' "$work/ticks.txt") || fail "the probe reported no count within $((seconds + 30)) s"

clk=$(getconf CLK_TCK)
awk -v pointer="$pointer" -v result="$result" -v wall="$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')" -v clk="$clk" \
    -v p=$((probe_after - probe_before)) -v s=$((server_after - server_before)) -v x=$((xvfb_after - xvfb_before)) '
BEGIN {
    split(result, fields, /[ =]/)
    ticks = fields[2]; seconds = fields[4]; handler = fields[6]
    printf "pointer %s: ", pointer
    printf "ticks/s: %.0f (%d ticks in %.2f s; %.3f ms in each tick handler)\n", ticks / seconds, ticks, seconds, handler
    printf "cpu %% of one core: tivorel %.0f, wineserver %.0f, Xvfb %.0f\n",
        100 * p / clk / wall, 100 * s / clk / wall, 100 * x / clk / wall
}'
