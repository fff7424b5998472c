#!/usr/bin/env bash
# Measures the running program on a private Xvfb while the pointer moves across
# a painted screen: ticks delivered per second, CPU of the program and of the X
# server (% of one core), time from exec to the end of the first tick, and the
# program's peak RSS. The program is tivorel_tick_probe, the program itself with
# a tick counter (bench/TickProbe.cpp).
#
#   program-ticks.sh --build DIR [--probe PATH] [--seconds N] [--runs N]
#                    [--move-ms N] [--screen WxHxD]
#
#   --build DIR    build folder holding tivorel_tick_probe (in bench/ or at the top)
#   --probe PATH   the probe itself, instead of looking in --build
#   --seconds N    length of each measured window, whole seconds (default 10)
#   --runs N       program starts, each measured on its own (default 3)
#   --move-ms N    the pointer moves every N ms (default 4)
#   --screen       passed to Xvfb (default 1280x1024x24)
set -u
export LC_ALL=C # $EPOCHREALTIME and awk must agree on the decimal point

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

usage() {
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build=
probe=
seconds=10
runs=3
move_ms=4
screen=1280x1024x24
inner=
while [ $# -gt 0 ]; do
    case $1 in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --probe) [ $# -ge 2 ] || usage; probe=$2; shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --move-ms) [ $# -ge 2 ] || usage; move_ms=$2; shift 2 ;;
    --screen) [ $# -ge 2 ] || usage; screen=$2; shift 2 ;;
    --inner) inner=1; shift ;;
    -h | --help) usage ;;
    *) echo "program-ticks.sh: unknown option '$1'" >&2; usage ;;
    esac
done

if [ -z "$probe" ]; then
    [ -n "$build" ] || usage
    for candidate in "$build/bench/tivorel_tick_probe" "$build/tivorel_tick_probe"; do
        [ -x "$candidate" ] && probe=$candidate && break
    done
    [ -n "$probe" ] || { echo "program-ticks.sh: no tivorel_tick_probe in $build (build it first)" >&2; exit 1; }
fi
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")

# The measuring runs inside the private server; this first part only starts it.
if [ -z "$inner" ]; then
    bound=$((runs * (seconds + 40) + 60))
    exec "$root/tools/xvfb-run-test.sh" --screen "$screen" --timeout "$bound" -- \
        "$0" --inner --probe "$probe" --seconds "$seconds" --runs "$runs" --move-ms "$move_ms"
fi

for tool in xdotool awk; do
    command -v "$tool" >/dev/null || { echo "program-ticks.sh: needs $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/program-ticks.XXXXXX") || exit 1
probe_pid=
mover_pid=
stop() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null
        wait "$1" 2>/dev/null
    fi
}
trap 'stop "$mover_pid"; stop "$probe_pid"; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Without one, the toolkit warns on every start.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -m 700 "$work/runtime" && export XDG_RUNTIME_DIR=$work/runtime
fi

. "$here/process-cpu.sh"
xvfb_pid=$(our_xvfb)
[ -n "$xvfb_pid" ] || echo "program-ticks.sh: Xvfb not found; its CPU is not measured" >&2

width=${screen%%x*}
rest=${screen#*x}
height=${rest%%x*}

# A picture with detail everywhere, so no two magnifier frames are alike.
if [ -x /usr/bin/convert ] && [ -x /usr/bin/display ] &&
    /usr/bin/convert -size "${width}x${height}" -seed 7 plasma:fractal -depth 8 "$work/screen.ppm" 2>/dev/null; then
    /usr/bin/display -window root "$work/screen.ppm" 2>/dev/null # exits 1 even when it worked
else
    xsetroot -mod 7 5 -fg '#3080c0' -bg '#c08030'
fi

# One xdotool process moves the pointer along a Lissajous curve, well away from
# the window in the top-left corner, for as long as a run lasts.
mover_arguments() {
    awk -v n="$1" -v w="$width" -v h="$height" -v step="$move_ms" 'BEGIN {
        cx = w * 0.6; cy = h * 0.6; rx = w * 0.3; ry = h * 0.3
        for (i = 0; i < n; i++) {
            t = i * step / 1000
            printf "mousemove %d %d sleep %.3f ", cx + rx * sin(t * 1.3), cy + ry * sin(t * 1.7 + 1), step / 1000
        }
    }'
}

results=()
for run in $(seq "$runs"); do
    out=$work/probe-$run.out
    xdotool mousemove $((width * 6 / 10)) $((height * 6 / 10))
    # The subshell becomes the probe, so $! is its pid, and the time it reads is
    # that of the exec as nearly as a shell can tell.
    (
        export TIVOREL_PROBE_EXEC_TIME=$EPOCHREALTIME
        exec "$probe"
    ) >"$out" 2>"$work/probe-$run.err" &
    probe_pid=$!

    first_frame=
    for _ in $(seq 600); do
        first_frame=$(sed -n 's/^first_frame_ms=//p' "$out" | head -n 1)
        [ -n "$first_frame" ] && break
        kill -0 "$probe_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -z "$first_frame" ]; then
        echo "program-ticks.sh: the probe drew no first frame within 30 s; its stderr:" >&2
        cat "$work/probe-$run.err" >&2
        exit 1
    fi

    moves=$(((seconds * 1000 + 3000) / move_ms))
    # shellcheck disable=SC2046 # one argument per word
    xdotool $(mover_arguments "$moves") >/dev/null 2>&1 &
    mover_pid=$!
    sleep 0.5 # let the pointer get going before the window opens

    t0=$EPOCHREALTIME
    probe_cpu0=$(cpu_ticks "$probe_pid")
    xvfb_cpu0=$(cpu_ticks "$xvfb_pid")
    kill -USR1 "$probe_pid"
    sleep "$seconds"
    kill -USR1 "$probe_pid"
    t1=$EPOCHREALTIME
    probe_cpu1=$(cpu_ticks "$probe_pid")
    xvfb_cpu1=$(cpu_ticks "$xvfb_pid")
    peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$probe_pid/status")

    stop "$mover_pid"
    mover_pid=
    kill -TERM "$probe_pid"
    wait "$probe_pid" 2>/dev/null
    probe_pid=

    marks=$(grep '^mark ' "$out")
    if [ "$(printf '%s\n' "$marks" | grep -c .)" -ne 2 ]; then
        echo "program-ticks.sh: the probe did not answer both marks; its output:" >&2
        cat "$out" "$work/probe-$run.err" >&2
        exit 1
    fi
    results+=("$(printf '%s\n' "$marks" | awk -v t0="$t0" -v t1="$t1" -v hz="$clock_ticks" \
        -v p0="$probe_cpu0" -v p1="$probe_cpu1" -v x0="$xvfb_cpu0" -v x1="$xvfb_cpu1" \
        -v ff="$first_frame" -v rss="$peak_kib" -v run="$run" '
        { sub(/.*ticks=/, ""); n[NR] = $1; sub(/.*seconds=/, ""); s[NR] = $1 }
        END {
            wall = t1 - t0
            printf "%d %.1f %.1f %.1f %.1f %.1f\n", run, (n[2] - n[1]) / (s[2] - s[1]),
                   100 * (p1 - p0) / hz / wall, 100 * (x1 - x0) / hz / wall, ff, rss / 1024
        }')")
done

echo "tivorel_tick_probe, $runs runs of ${seconds} s, pointer moving every ${move_ms} ms, screen $screen"
printf '%s\n' "${results[@]}" | awk '
    BEGIN {
        printf "%-6s %10s %14s %11s %15s %14s\n", "run", "ticks/s", "program CPU %", "Xvfb CPU %",
               "first frame ms", "peak RSS MiB"
    }
    {
        printf "%-6s %10.1f %14.1f %11.1f %15.1f %14.1f\n", $1, $2, $3, $4, $5, $6
        for (i = 2; i <= 6; i++) sum[i] += $i
    }
    END {
        printf "%-6s %10.1f %14.1f %11.1f %15.1f %14.1f\n", "mean", sum[2] / NR, sum[3] / NR, sum[4] / NR,
               sum[5] / NR, sum[6] / NR
    }'
