#!/usr/bin/env bash
# Measures the Windows program under Wine on a private Xvfb while the pointer
# moves across the screen: ticks delivered per second, and the CPU (% of one
# core) of the program, of the wineserver and of the X server. The program is
# tivorel_win32_tick_probe.exe, the program itself with a tick counter
# (bench/WineTickProbe.cpp), built here on demand.
#
#   wine-ticks.sh [--build DIR] [--seconds N] [--move-ms N] [--pointer MODES] [--screen WxHxD]
#                 [--rounds N] [--baseline DIR] [--floor] [--read-cost-ms LIST]
#                 [--model LIST] [--typing]
#
#   --build DIR    the Windows build folder (default build/windows)
#   --seconds N    length of the measured window (default 10)
#   --move-ms N    the pointer moves every N ms (default 4)
#   --pointer MODES moving (default), still (parked right of the window) or
#                  magnifier (parked over the magnifier: the noise view); a
#                  comma-separated list gives each its rows
#   --screen       passed to Xvfb (default 1280x1024x24)
#
# With any of the following, every row runs --rounds times, the rows of a
# pointer mode taking turns round by round in one run (so a change in the
# machine's load falls on all alike), and a table gives per row the median and
# range of ticks/s, of the mean time in the tick handler, of the CPU and, with
# --typing, of the typing latency.
#
#   --rounds N     rounds per row (default 3)
#   --baseline DIR another Windows build folder (of an earlier commit, say): its
#                  probe, built there, gets a row of its own, "baseline", run as
#                  it is (no modelled cost, no typing: an older probe knows none)
#   --floor        a row for tivorel_win32_timer_floor.exe (bench/WineTimerFloor.cpp),
#                  a bare 1 ms high-resolution waitable timer: the most ticks
#                  any program gets here
#   --read-cost-ms LIST  modelled costs of a read of the screen, in ms,
#                  comma-separated (default 0): a row for each, and for each
#                  model when not 0 (cost 0 is the instant source in both)
#   --model LIST   capture (the program as it is: the capture thread's reads
#                  wait) and/or on-tick (the design before it: the tick handler
#                  waits, once per tick), comma-separated (default capture)
#   --typing       the probe types into the first coordinate field every
#                  100 ms and times each key to the field's paint of it
#
# It uses the build folder's Wine prefix for every row and stops whatever else
# runs in it.
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

usage() {
    sed -n '2,43p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build=$root/build/windows
seconds=10
move_ms=4
pointers=moving
screen=1280x1024x24
rounds=
baseline=
floor=
costs=
models=
typing=
inner=
arguments=("$@")
while [ $# -gt 0 ]; do
    case $1 in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --seconds) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --move-ms) [ $# -ge 2 ] || usage; move_ms=$2; shift 2 ;;
    --pointer) [ $# -ge 2 ] || usage; pointers=$2; shift 2 ;;
    --screen) [ $# -ge 2 ] || usage; screen=$2; shift 2 ;;
    --rounds) [ $# -ge 2 ] || usage; rounds=$2; shift 2 ;;
    --baseline) [ $# -ge 2 ] || usage; baseline=$2; shift 2 ;;
    --floor) floor=1; shift ;;
    --read-cost-ms) [ $# -ge 2 ] || usage; costs=$2; shift 2 ;;
    --model) [ $# -ge 2 ] || usage; models=$2; shift 2 ;;
    --typing) typing=1; shift ;;
    --inner) inner=1; shift ;;
    -h | --help) usage ;;
    *) echo "wine-ticks.sh: unknown option '$1'" >&2; usage ;;
    esac
done
# The table, unless only the options of a single run were given.
table=
[ -n "$rounds$baseline$floor$costs$models$typing" ] || [ "${pointers#*,}" != "$pointers" ] && table=1
rounds=${rounds:-1}
costs=${costs:-0}
models=${models:-capture}
case $rounds in '' | *[!0-9]* | 0) echo "wine-ticks.sh: --rounds takes a whole number above 0" >&2; usage ;; esac
for pointer in ${pointers//,/ }; do
    case $pointer in moving | still | magnifier) ;; *) echo "wine-ticks.sh: unknown pointer mode '$pointer'" >&2; usage ;; esac
done
for model in ${models//,/ }; do
    case $model in capture | on-tick) ;; *) echo "wine-ticks.sh: unknown model '$model'" >&2; usage ;; esac
done
for cost in ${costs//,/ }; do
    awk -v c="$cost" 'BEGIN { exit !(c ~ /^[0-9]+(\.[0-9]+)?$/) }' ||
        { echo "wine-ticks.sh: '$cost' is no cost in ms" >&2; usage; }
done
build=$(cd "$build" 2>/dev/null && pwd) || { echo "wine-ticks.sh: no build folder $build" >&2; exit 1; }
probe=$build/bench/tivorel_win32_tick_probe.exe
floor_exe=$build/bench/tivorel_win32_timer_floor.exe
baseline_probe=
if [ -n "$baseline" ]; then
    baseline=$(cd "$baseline" 2>/dev/null && pwd) || { echo "wine-ticks.sh: no baseline folder" >&2; exit 1; }
    baseline_probe=$baseline/bench/tivorel_win32_tick_probe.exe
fi

# This first part builds the probes and starts the private server; the
# measuring runs inside it.
if [ -z "$inner" ]; then
    cmake --build "$build" --target tivorel_win32_tick_probe >/dev/null ||
        { echo "wine-ticks.sh: could not build tivorel_win32_tick_probe in $build" >&2; exit 1; }
    if [ -n "$floor" ]; then
        cmake --build "$build" --target tivorel_win32_timer_floor >/dev/null ||
            { echo "wine-ticks.sh: could not build tivorel_win32_timer_floor in $build" >&2; exit 1; }
    fi
    if [ -n "$baseline" ]; then
        cmake --build "$baseline" --target tivorel_win32_tick_probe >/dev/null ||
            { echo "wine-ticks.sh: could not build tivorel_win32_tick_probe in $baseline" >&2; exit 1; }
    fi
    passed=(--build "$build" --seconds "$seconds" --move-ms "$move_ms" --pointer "$pointers")
    if [ -n "$table" ]; then
        passed+=(--rounds "$rounds" --read-cost-ms "$costs" --model "$models")
        [ -n "$baseline" ] && passed+=(--baseline "$baseline")
        [ -n "$floor" ] && passed+=(--floor)
        [ -n "$typing" ] && passed+=(--typing)
    fi
    # Each run: up to a minute for the window, the measured window, some for the end.
    runs=$(($(echo "${pointers//,/ }" | wc -w) * rounds * (2 + $(echo "${costs//,/ }" | wc -w) * $(echo "${models//,/ }" | wc -w))))
    exec "$root/tools/xvfb-run-test.sh" --screen "$screen" --timeout $((runs * (seconds + 90) + 120)) -- \
        "$0" --inner "${passed[@]}"
fi

# shellcheck source=tools/wine-env.sh
. "$root/tools/wine-env.sh"
wine_fixed_layout "${arguments[@]}"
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
xvfb_pid=$(our_xvfb)
[ -n "$xvfb_pid" ] || fail "cannot find the Xvfb of this run"
cd "$work" || exit 1

stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# One run of a program: measure RUN POINTER EXE [PROBE OPTION]...; prints the
# program's result line, then "cpu=P,S,X", the CPU of the program, the
# wineserver and the X server, in % of one core over the measured window. RUN
# names its files.
measure() {
    local result=ticks-$1.txt log=$work/probe-$1.log pointer=$2 exe=$3
    shift 3
    wine "$exe" "$result" "$seconds" "$@" </dev/null >"$log" 2>&1 &
    probe_pid=$!

    # The pointer sweeps a rectangle right of the window, one step every move_ms;
    # or rests there, or on the magnifier once the window is up.
    if [ "$pointer" = moving ]; then
        local moves pause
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
        grep -q '^start' "$result" 2>/dev/null && break
        kill -0 "$probe_pid" 2>/dev/null || fail "$exe ended before its first ticks: $(cat "$log")"
        sleep 0.1
    done
    grep -q '^start' "$result" 2>/dev/null || fail "no ticks from $exe within 60 s"
    if [ "$pointer" = magnifier ] && [ "$exe" != "$floor_exe" ]; then
        # The magnifier's middle: Image1 is 190 x 130 at (113, 16) in the client area,
        # which is the X window Wine maps under a window manager.
        local window X Y
        window=$(xdotool search --name '^Tivorel$' | head -n 1)
        [ -n "$window" ] || fail "cannot find the program's window"
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool mousemove $((X + 113 + 95)) $((Y + 16 + 65))
    fi

    local server_pid started ended probe_before server_before xvfb_before probe_after server_after xvfb_after
    server_pid=$(wine_server_pid 2>/dev/null | head -n 1)
    [ -n "$server_pid" ] || fail "cannot find the wineserver of $WINEPREFIX"
    started=$(date +%s.%N)
    probe_before=$(cpu_ticks "$probe_pid")
    server_before=$(cpu_ticks "$server_pid")
    xvfb_before=$(cpu_ticks "$xvfb_pid")
    for _ in $(seq $(((seconds + 30) * 10))); do
        grep -q '^ticks=' "$result" && break
        kill -0 "$probe_pid" 2>/dev/null || break
        sleep 0.1
    done
    probe_after=$(cpu_ticks "$probe_pid")
    server_after=$(cpu_ticks "$server_pid")
    xvfb_after=$(cpu_ticks "$xvfb_pid")
    ended=$(date +%s.%N)
    stop "$mover_pid"
    mover_pid=
    stop "$probe_pid"
    probe_pid=
    grep '^ticks=' "$result" || fail "$exe reported no count within $((seconds + 30)) s"
    awk -v a="$started" -v b="$ended" -v clk="$(getconf CLK_TCK)" -v p=$((probe_after - probe_before)) \
        -v s=$((server_after - server_before)) -v x=$((xvfb_after - xvfb_before)) 'BEGIN {
            wall = b - a
            printf "cpu=%.1f,%.1f,%.1f\n", 100 * p / clk / wall, 100 * s / clk / wall, 100 * x / clk / wall
        }'
}

if [ -z "$table" ]; then
    out=$(measure 1 "$pointers" "$probe") || exit 1
    result=$(echo "$out" | head -n 1)
    cpu=$(echo "$out" | tail -n 1)
    awk -v pointer="$pointers" -v result="$result" -v cpu="$cpu" '
    BEGIN {
        split(result, fields, /[ =]/)
        ticks = fields[2]; seconds = fields[4]; handler = fields[6]
        split(substr(cpu, 5), c, ",")
        printf "pointer %s: ", pointer
        printf "ticks/s: %.0f (%d ticks in %.2f s; %.3f ms in each tick handler)\n", ticks / seconds, ticks, seconds, handler
        printf "cpu %% of one core: tivorel %.0f, wineserver %.0f, Xvfb %.0f\n", c[1], c[2], c[3]
    }'
    exit 0
fi

# The rows: a name, the program, and the probe's options.
names=()
exes=()
options=()
for cost in ${costs//,/ }; do
    extra=${typing:+ --typing}
    if awk -v c="$cost" 'BEGIN { exit !(c == 0) }'; then
        names+=("tivorel cost 0")
        exes+=("$probe")
        options+=("$extra")
        continue
    fi
    for model in ${models//,/ }; do
        names+=("tivorel $cost ms $model")
        exes+=("$probe")
        options+=("--read-cost-ms $cost --model $model$extra")
    done
done
if [ -n "$baseline" ]; then
    names+=("baseline")
    exes+=("$baseline_probe")
    options+=("")
fi
if [ -n "$floor" ]; then
    names+=("timer floor")
    exes+=("$floor_exe")
    options+=("")
fi

results=$work/results
run=0
for pointer in ${pointers//,/ }; do
    for round in $(seq "$rounds"); do
        for i in "${!names[@]}"; do
            run=$((run + 1))
            # shellcheck disable=SC2086 # one word per option
            out=$(measure "$run" "$pointer" "${exes[$i]}" ${options[$i]}) || exit 1
            echo "${names[$i]}|$pointer|$(echo "$out" | tr '\n' ' ')" >>"$results"
            echo "round $round, pointer $pointer, ${names[$i]}: $(echo "$out" | tr '\n' ' ')" >&2
        done
    done
done

echo "median (range) of $rounds rounds of $seconds s; Xvfb $screen, openbox; moving: a step every $move_ms ms"
echo "cpu in % of one core; typing: ms from the key sent to the field's paint of it, median of the rounds'" \
     "p50 and p99, the highest max; missed: keys never painted, of all sent"
awk -F'|' '
    function sort(list, count,    i, j, t) {
        for (i = 2; i <= count; i++)
            for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    }
    function median(list, count) {
        sort(list, count)
        return count % 2 ? list[(count + 1) / 2] : (list[count / 2] + list[count / 2 + 1]) / 2
    }
    function cell(key, field, format,    i, list, m) {
        for (i = 1; i <= n[key]; i++) {
            if (!((key, i, field) in value)) return "-"
            list[i] = value[key, i, field]
        }
        m = median(list, n[key])
        return sprintf(format " (" format "-" format ")", m, list[1], list[n[key]])
    }
    {
        key = $1 "|" $2
        if (!(key in n)) order[++keys] = key
        i = ++n[key]
        count = split($3, words, / /)
        for (w = 1; w <= count; w++) {
            if (split(words[w], kv, /=/) != 2) continue
            value[key, i, kv[1]] = kv[2]
        }
        value[key, i, "rate"] = value[key, i, "ticks"] / value[key, i, "seconds"]
        split(value[key, i, "cpu"], c, /,/)
        value[key, i, "cpu_p"] = c[1]; value[key, i, "cpu_s"] = c[2]; value[key, i, "cpu_x"] = c[3]
    }
    END {
        printf "%-26s %-9s %-16s %-23s %-17s %-17s %-14s %s\n", "row", "pointer", "ticks/s", "handler ms",
            "cpu program", "cpu wineserver", "cpu Xvfb", "typing p50 / p99 / max ms, missed"
        for (k = 1; k <= keys; k++) {
            key = order[k]
            split(key, part, /\|/)
            typing = "-"
            if ((key, 1, "keys") in value) {
                top = 0; missed = 0; sent = 0
                for (i = 1; i <= n[key]; i++) {
                    if (value[key, i, "type_max_ms"] + 0 > top) top = value[key, i, "type_max_ms"] + 0
                    missed += value[key, i, "missed"]; sent += value[key, i, "keys"]
                }
                typing = sprintf("%s / %s / %.1f, %d of %d", cell(key, "type_p50_ms", "%.1f"),
                                 cell(key, "type_p99_ms", "%.1f"), top, missed, sent)
            }
            printf "%-26s %-9s %-16s %-23s %-17s %-17s %-14s %s\n", part[1], part[2], cell(key, "rate", "%.0f"),
                cell(key, "handler_ms", "%.3f"), cell(key, "cpu_p", "%.0f"), cell(key, "cpu_s", "%.0f"),
                cell(key, "cpu_x", "%.0f"), typing
        }
    }' "$results"
