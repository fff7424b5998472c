#!/usr/bin/env bash
# Tivorel on a headless GNOME Wayland desktop (tools/wayland-desktop.sh: mutter
# rendering in software, Xwayland for Tivorel's window, PipeWire carrying the
# portal's screen-cast stream that Tivorel reads the desktop from), the portal's
# dialog accepted each time (tests/e2e-wayland/portal_dialog.py). The pointer is
# the compositor's, moved through mutter's remote-desktop API by
# tests/e2e-wayland/mutter_pointer ("warp X Y"): XTest reaches only Xwayland.
#   cpu      % of one core, from /proc, of Tivorel, mutter, Xwayland (mutter's
#            child, counted apart), PipeWire with WirePlumber, and mutter_pointer,
#            with the pointer still and with it warped RATE times a second over
#            the bare desktop; then the same without Tivorel ("desktop"), which
#            is what the desktop and the mover cost alone: mutter_pointer records
#            the monitor too, as mutter's API moves a pointer only on a stream.
#   latency  from just before a warp is sent to the first damage on Tivorel's
#            window whose pixels, read back, differ (bench/LatencyProbe.cpp with
#            --mover); every warp goes to another spot, so the coordinates shown
#            change each time.
#
#   wayland.sh --build DIR [--seconds N] [--rounds N] [--rate N] [--events N]
#              [--timeout-ms MS] [--size WxH] [--portal accept|refuse] [--logs DIR]
#
#   --build DIR      an optimised build folder with ui/tivorel,
#                    bench/tivorel_latency_probe and tests/e2e-wayland/mutter_pointer
#   --seconds N      length of each measured CPU window, whole seconds (default 10)
#   --rounds N       Tivorel starts (and desktop-alone windows) per case (default 3)
#   --rate N         warps a second while the pointer moves (default 25)
#   --events N       measured latency events (default 200)
#   --timeout-ms MS  an event not shown within this is a timeout (default 500)
#   --size WxH       the desktop's one monitor (default 1024x768; mutter renders
#                    in software, keep it small)
#   --portal MODE    accept (default) the dialog, or refuse it: Tivorel then runs
#                    in its X11-only mode (its notice box is closed over AT-SPI,
#                    tests/e2e-wayland/close_box.py), and the latency run, which
#                    needs the desktop sampled, is left out
#   --logs DIR       keep the probe's output, its per-event latencies and each
#                    Tivorel's stderr here
#
# Tivorel starts afresh for each round, with a home folder of its own, so from
# its defaults. Exits non-zero when anything could not be measured.
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

. "$here/args.sh"
build=
seconds=10
rounds=3
rate=25
events=200
timeout_ms=500
size=1024x768
portal=accept
logs=
inner=
args_parse "build seconds rounds rate events timeout-ms size portal logs" "$@"
[ -n "$build" ] || usage
args_counts seconds rounds rate events timeout-ms
[ "$rate" -le 100 ] || { echo "wayland.sh: --rate is at most 100" >&2; exit 2; }
args_size size
case $portal in accept | refuse) ;; *) echo "wayland.sh: --portal takes accept or refuse" >&2; exit 2 ;; esac
args_folder build
tivorel=$build/ui/tivorel
probe=$build/bench/tivorel_latency_probe
mover=$build/tests/e2e-wayland/mutter_pointer
for program in "$tivorel" "$probe" "$mover"; do
    [ -x "$program" ] || {
        echo "wayland.sh: no $program (cmake --build $build --target tivorel tivorel_latency_probe mutter_pointer)" >&2
        exit 1
    }
done
args_made_folder logs

if [ -z "$inner" ]; then
    "$root/tools/install-deps.sh" wayland || exit 1
    # Per Tivorel start: the dialog, its window and settling, then the window;
    # four cases of rounds, the latency run at its worst, and the desktop.
    bound=$((4 * rounds * (seconds + 30) + events * (timeout_ms + 150) / 1000 + 180))
    args_forward
    exec timeout "$bound" "$root/tools/wayland-desktop.sh" run --size "$size" -- "$0" "${forwarded[@]}"
fi

. "$here/process-cpu.sh"
. "$here/textured-desktop.sh" # pids and stop only: the desktop here is mutter's

desktop=${TIVOREL_WAYLAND_DIR:-}
[ -f "$desktop/pids" ] && [ -f "$desktop/mutter.pid" ] ||
    { echo "wayland.sh: not inside a desktop of tools/wayland-desktop.sh" >&2; exit 1; }
# The pid of the desktop's process with this command name, of those it started.
started_pid() {
    local pid
    for pid in $(cat "$desktop/pids"); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$1" ] && echo "$pid" && return
    done
}
mutter_pid=$(cat "$desktop/mutter.pid")
pipewire_pid=$(started_pid pipewire)
wireplumber_pid=$(started_pid wireplumber)
xwayland_pid=
for child in $(cat /proc/"$mutter_pid"/task/*/children 2>/dev/null); do
    [ "$(cat "/proc/$child/comm" 2>/dev/null)" = Xwayland ] && xwayland_pid=$child
done
[ -n "$pipewire_pid" ] && [ -n "$wireplumber_pid" ] && [ -n "$xwayland_pid" ] ||
    { echo "wayland.sh: pipewire, wireplumber or mutter's Xwayland not found" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wayland-bench.XXXXXX") || exit 1
trap 'exec 3>&-; stop "${pids[@]}"; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Every round runs the same program, even when the build folder is rebuilt meanwhile.
cp "$tivorel" "$work/tivorel" || exit 1
[ -s "$work/tivorel" ] && [ -x "$work/tivorel" ] ||
    { echo "wayland.sh: $tivorel is empty or not executable (being linked?)" >&2; exit 1; }
tivorel=$work/tivorel

width=${size%%x*}
height=${size#*x}
# Tivorel's window opens at the top left; the pointer rests and moves in the
# lower right, well away from it and from the magnifier's view of it.
rest_x=$((width * 8 / 10))
rest_y=$((height * 8 / 10))
area="$((width * 55 / 100)),$((height * 50 / 100)),$((width * 40 / 100)),$((height * 45 / 100))"

# The mover for the CPU rounds, fed through a fifo that this shell keeps open;
# its answers ("ok" per warp) go to a file, where they are counted.
mkfifo "$work/warps" || exit 1
"$mover" <"$work/warps" >"$work/mover.out" 2>"$work/mover.err" &
mover_pid=$!
pids+=("$mover_pid")
exec 3>"$work/warps"
for _ in $(seq 300); do
    grep -q '^ready' "$work/mover.out" && break
    kill -0 "$mover_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '^ready' "$work/mover.out" ||
    { echo "wayland.sh: mutter_pointer did not get ready:" >&2; cat "$work/mover.err" >&2; exit 1; }
warp() { echo "warp $1 $2" >&3; }
answers() { grep -c '^ok' "$work/mover.out"; }
# A fresh mutter shows no pointer on its monitor until it first moves.
warp "$rest_x" "$rest_y"

# Distinct spots along a curve inside the area, one per warp.
awk -v n=$(((seconds + 5) * rate)) -v w="$width" -v h="$height" 'BEGIN {
    cx = w * 0.75; cy = h * 0.725; rx = w * 0.17; ry = h * 0.19
    for (i = 0; i < n; i++) printf "%d %d\n", cx + rx * sin(i * 0.13), cy + ry * sin(i * 0.17 + 1)
}' >"$work/path"
# Warps along the path to a schedule of RATE a second, whatever each one took.
feed() {
    local step=$((1000000 / rate)) next now x y wait
    next=${EPOCHREALTIME/./}
    while read -r x y; do
        warp "$x" "$y"
        next=$((next + step))
        now=${EPOCHREALTIME/./}
        wait=$((next - now))
        [ "$wait" -gt 0 ] && sleep "$(printf '0.%06d' "$wait")"
    done <"$work/path"
}

# Starts Tivorel with a home of its own and answers the portal's dialog; sets
# tivorel_pid. False, with what was seen, when it did not come up sharing the
# desktop (or, with the dialog refused, in X11-only mode with its notice closed).
start_tivorel() {
    local home=$1 answer=accept
    [ "$portal" = refuse ] && answer=cancel
    mkdir -p "$home"
    # The notice box of the refused dialog is closed over the accessibility bus.
    local a11y=
    [ "$portal" = refuse ] && a11y=1
    HOME=$home env ${a11y:+QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1} "$tivorel" >"$home/out" 2>"$home/err" &
    tivorel_pid=$!
    pids+=("$tivorel_pid")
    if ! /usr/bin/python3 "$root/tests/e2e-wayland/portal_dialog.py" "$answer" --timeout 60 >"$home/dialog" 2>&1; then
        echo "wayland.sh: the portal's dialog was not answered:" >&2
        cat "$home/dialog" "$home/err" >&2
        return 1
    fi
    if ! timeout 60 xdotool search --sync --onlyvisible --pid "$tivorel_pid" >/dev/null 2>&1; then
        echo "wayland.sh: Tivorel showed no window within 60 s; its stderr:" >&2
        cat "$home/err" >&2
        return 1
    fi
    if [ "$portal" = refuse ] &&
        ! /usr/bin/python3 "$root/tests/e2e-wayland/close_box.py" --timeout 60 >>"$home/dialog" 2>&1; then
        echo "wayland.sh: Tivorel's notice box was not closed:" >&2
        cat "$home/dialog" "$home/err" >&2
        return 1
    fi
    sleep 3 # start-up work is not what is measured
    local sampling=yes wanted=yes
    grep -q 'cannot sample' "$home/err" && sampling=no
    [ "$portal" = refuse ] && wanted=no
    if ! kill -0 "$tivorel_pid" 2>/dev/null || [ "$sampling" != "$wanted" ]; then
        echo "wayland.sh: Tivorel ended or does not run in the mode asked for ($portal); its stderr:" >&2
        cat "$home/err" >&2
        return 1
    fi
}

keep_log() {
    [ -n "$logs" ] && cp "$1" "$logs/$2" 2>/dev/null
    return 0
}

# One round: with Tivorel (fresh) or without, pointer still or moving. Appends
# "with case tivorel mutter xwayland pipewire+wireplumber mover warps/s", CPU in %
# of one core, to the results; false when it failed.
measure() {
    local with=$1 case=$2 round=$3 home=$work/home-$1-$2-$3 program=
    warp "$rest_x" "$rest_y"
    if [ "$with" = tivorel ]; then
        start_tivorel "$home" || { stop "$tivorel_pid"; return 1; }
        program=$tivorel_pid
    else
        sleep 3
    fi
    local feeder=
    if [ "$case" = moving ]; then
        feed &
        feeder=$!
        pids+=("$feeder")
        sleep 1
    fi
    local t0 t1 n0 n1 a0 a1
    t0=$EPOCHREALTIME
    a0=$(answers)
    n0="$(cpu_ticks "$program") $(cpu_ticks "$mutter_pid") $(cpu_ticks "$xwayland_pid")"
    n0="$n0 $(($(cpu_ticks "$pipewire_pid") + $(cpu_ticks "$wireplumber_pid"))) $(cpu_ticks "$mover_pid")"
    sleep "$seconds"
    t1=$EPOCHREALTIME
    a1=$(answers)
    n1="$(cpu_ticks "$program") $(cpu_ticks "$mutter_pid") $(cpu_ticks "$xwayland_pid")"
    n1="$n1 $(($(cpu_ticks "$pipewire_pid") + $(cpu_ticks "$wireplumber_pid"))) $(cpu_ticks "$mover_pid")"
    [ -n "$feeder" ] && stop "$feeder"
    local ended=
    [ -n "$program" ] && ! kill -0 "$program" 2>/dev/null && ended=1
    # Left running, it would load the desktop through every later round.
    if [ -n "$program" ]; then
        stop "$program"
        keep_log "$home/err" "tivorel-$case-$round.err"
    fi
    [ -z "$ended" ] || { echo "wayland.sh: Tivorel ended during the round" >&2; return 1; }
    if grep -q '^error' "$work/mover.out" || ! kill -0 "$mover_pid" 2>/dev/null; then
        echo "wayland.sh: mutter_pointer failed:" >&2
        grep '^error' "$work/mover.out" | head -n 3 >&2
        cat "$work/mover.err" >&2
        return 1
    fi
    echo -n "$with $case " >>"$work/cpu"
    awk -v t0="$t0" -v t1="$t1" -v hz="$clock_ticks" -v n0="$n0" -v n1="$n1" -v a="$((a1 - a0))" \
        -v with="$with" 'BEGIN {
            wall = t1 - t0
            split(n0, b); split(n1, e)
            for (i = 1; i <= 5; i++) printf "%.1f ", (with == "tivorel" || i > 1) ? 100 * (e[i] - b[i]) / hz / wall : 0
            printf "%.1f\n", a / wall
        }' >>"$work/cpu"
}

echo "Tivorel: $(sha256sum "$tivorel" | cut -c1-12) (sha-256) of $build/ui/tivorel"
failed=
for with in tivorel desktop; do
    for case in still moving; do
        for round in $(seq "$rounds"); do
            measure "$with" "$case" "$round" || { failed=1; break 3; }
        done
    done
done
# The latency probe brings a mover of its own.
exec 3>&-
stop "$mover_pid"

latency=
if [ -n "$failed" ] || [ "$portal" = refuse ]; then
    :
elif ! start_tivorel "$work/home-latency"; then
    stop "$tivorel_pid"
    failed=1
else
    status=0
    "$probe" --pid "$tivorel_pid" --kind move --mover "$mover" --events "$events" --timeout-ms "$timeout_ms" \
        --x "$rest_x" --y "$rest_y" --area "$area" --log "$work/events" \
        >"$work/probe.out" 2>"$work/probe.err" || status=$?
    kill -0 "$tivorel_pid" 2>/dev/null || { echo "wayland.sh: Tivorel ended during the latency run" >&2; status=1; }
    stop "$tivorel_pid"
    keep_log "$work/events" latency.events
    keep_log "$work/probe.out" latency.probe
    keep_log "$work/probe.err" latency.probe.err
    keep_log "$work/home-latency/err" tivorel-latency.err
    if grep -q '^window=' "$work/probe.out"; then
        latency=$(cat "$work/probe.out")
        [ "$status" -eq 0 ] || { echo "wayland.sh: Tivorel showed none of the warps" >&2; failed=1; }
    else
        echo "wayland.sh: the probe could not measure:" >&2
        cat "$work/probe.err" >&2
        failed=1
    fi
fi

echo "CPU in % of one core: median (range) of $rounds rounds of $seconds s; headless mutter $size," \
     "software rendering; moving: $rate warps a second through mutter_pointer; the dialog: $portal"
[ -f "$work/cpu" ] && awk '
    function cell(key, column,    v, i, j, t, n) {
        n = count[key]
        for (i = 1; i <= n; i++) v[i] = value[key, i, column]
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return sprintf("%.1f (%.1f-%.1f)", n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, v[1], v[n])
    }
    {
        key = $1 " " $2
        if (!(key in count)) order[++keys] = key
        i = ++count[key]
        for (c = 1; c <= 6; c++) value[key, i, c] = $(c + 2)
        value[key, i, 7] = $3 + $4 + $5 + $6 + $7
    }
    END {
        printf "%-15s %-19s %-19s %-16s %-16s %-16s %-19s %s\n", "case", "Tivorel", "mutter", "Xwayland",
               "PipeWire+WP", "mutter_pointer", "all five", "warps/s"
        for (k = 1; k <= keys; k++) {
            key = order[k]
            tivorel = key ~ /^tivorel/ ? cell(key, 1) : "-"
            printf "%-15s %-19s %-19s %-16s %-16s %-16s %-19s %s\n", key, tivorel, cell(key, 2), cell(key, 3),
                   cell(key, 4), cell(key, 5), cell(key, 7), cell(key, 6)
        }
        print "desktop: the same without Tivorel (the desktop and the mover alone)"
    }' "$work/cpu"

echo
echo "Latency in ms from a warp to Tivorel's window showing it; $events events, timeout $timeout_ms ms"
if [ "$portal" = refuse ]; then
    echo "not measured: in X11-only mode Tivorel shows nothing of the Wayland desktop"
elif [ -n "$latency" ]; then
    echo "$latency" | awk '{
        for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = substr($i, length(kv[1]) + 2) }
        printf "%8s %8s %8s %8s %9s %17s %15s %20s\n", "p50", "p90", "p99", "max", "timeouts",
               "server p50/99/max", "warp answered", "repaints (unchanged)"
        printf "%8s %8s %8s %8s %9s %17s %15s %20s\n", v["p50"], v["p90"], v["p99"], v["max"],
               v["timeouts"] "/" v["events"], v["server_p50"] "/" v["server_p99"] "/" v["server_max"],
               v["sent_to_confirmed_p50"] " ms", v["damage"] " (" v["unchanged"] ")"
        print "server: the same by Xwayland'"'"'s clock (whole ms); warp answered: median time until"
        print "mutter_pointer had mutter'"'"'s answer to the warp"
        if (v["restless_areas"] + 0 > 0)
            printf "%s area(s) of the window changed by themselves while idle (%s changes in %s s, a caret?);" \
                   " %s later changes wholly inside them were not taken for answers\n",
                   v["restless_areas"], v["idle_changes"], v["idle_s"], v["restless_changes"]
        if (v["ambiguous"] + 0 > 0)
            printf "%s events may have been shown up to %s ms later than given\n", v["ambiguous"], v["ambiguous_max_ms"]
    }'
else
    echo "not measured"
fi

[ -z "$failed" ] || { echo "wayland.sh: not everything could be measured" >&2; exit 1; }
exit 0
