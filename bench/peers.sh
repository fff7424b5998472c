#!/usr/bin/env bash
# Tivorel beside two programs of its kind, gpick and KMag, each at its defaults,
# on one private Xvfb with openbox and a textured root picture: CPU of the
# program and of the X server (% of one core) with the pointer still, and with it
# moving 100 times a second over the picture. Tivorel runs as its tick probe
# (bench/TickProbe.cpp), which also gives its ticks per second. Each program runs
# several rounds per case; the table gives the median and the range. A third
# case, "noise", for Tivorel alone (the others have no such view): the pointer
# rests on its magnifier (Image1), which then shows its black-and-white noise.
# Two rows
# for the pointer at rest give the floor that any program ticking every 1 ms
# pays here (bench/TickFloor.cpp): "floor-timer" wakes and does nothing,
# "floor-query" also asks the X server where the pointer is every other tick,
# as a resting Tivorel does to see another client's warps, and "floor-qt" does
# that inside a Qt event loop with a window (bench/TickFloorQt.cpp): its gap to
# floor-query is the toolkit's per wake, Tivorel's gap to it the tick's own
# work. The refresh rate of
# the monitor under Tivorel's window is printed too (bench/refresh-rate.sh): the
# rate a program pacing its paints to the display would paint at.
#
#   peers.sh --build DIR [--baseline DIR] [--seconds N] [--rounds N] [--screen WxH]
#
#   --build DIR    an optimised build folder with bench/tivorel_tick_probe,
#                  bench/tivorel_tick_floor and bench/tivorel_tick_floor_qt
#   --baseline DIR another build's folder (of an earlier commit, say): its tick
#                  probe gets rows of its own, "baseline", its rounds taking
#                  turns with Tivorel's, for an A/B comparison in one run
#   --seconds N    length of each measured window, whole seconds (default 10)
#   --rounds N     program starts per program and case (default 3)
#   --screen WxH   the server's screen (default 1920x1080)
#
# gpick and kmag are installed (apt-get) when missing. Each program gets a home
# folder of its own, so it starts from its defaults.
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

. "$here/args.sh"
build=
baseline=
seconds=10
rounds=3
screen=1920x1080
inner=
args_parse "build baseline seconds rounds screen" "$@"
[ -n "$build" ] || usage
probe=$(cd "$build" 2>/dev/null && pwd)/bench/tivorel_tick_probe
floor=$(dirname "$probe")/tivorel_tick_floor
floor_qt=$(dirname "$probe")/tivorel_tick_floor_qt
baseline_probe=
[ -n "$baseline" ] && baseline_probe=$(cd "$baseline" 2>/dev/null && pwd)/bench/tivorel_tick_probe
for program in "$probe" "$floor" "$floor_qt" ${baseline_probe:+"$baseline_probe"}; do
    [ -x "$program" ] || { echo "peers.sh: no $program (build the optimised configuration first)" >&2; exit 1; }
done

if [ -z "$inner" ]; then
    "$root/tools/install-deps.sh" peers || exit 1
    bound=$((12 * rounds * (seconds + 40) + 120))
    args_forward
    exec "$root/tools/xvfb-run-test.sh" --screen "${screen}x24" --timeout "$bound" -- "$0" "${forwarded[@]}"
fi

. "$here/process-cpu.sh"
xvfb_pid=$(our_xvfb)
[ -n "$xvfb_pid" ] || { echo "peers.sh: Xvfb not found" >&2; exit 1; }

width=${screen%%x*}
height=${screen#*x}
. "$here/textured-desktop.sh"
. "$here/refresh-rate.sh"
textured_desktop peers "$width" "$height"

# Where the pointer rests, and the curve it moves along: over the picture, away
# from the windows, which open at the top left.
rest_x=$((width * 7 / 10))
rest_y=$((height * 7 / 10))
mover_arguments() {
    awk -v n="$1" -v w="$width" -v h="$height" 'BEGIN {
        cx = w * 0.7; cy = h * 0.7; rx = w * 0.2; ry = h * 0.2
        for (i = 0; i < n; i++) {
            t = i / 100
            printf "mousemove %d %d sleep 0.010 ", cx + rx * sin(t * 1.3), cy + ry * sin(t * 1.7 + 1)
        }
    }'
}

# The middle of Tivorel's magnifier on the root, "X Y": Image1 lies at 2,2 in
# Panel1, at 111,14 in the form's client area, 190x130 (ui/src/Unit1Form.cpp),
# in 96-dpi units; the client window's width over the form's 314 gives the
# scale the program runs at. Of the program's windows, the one that fits.
magnifier_centre() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null
    done | awk '
        /Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ {
            h = $NF; scale = w / 314
            if (scale > 0 && h / 220 > scale * 0.98 && h / 220 < scale * 1.02 && w > best) {
                best = w
                centre = sprintf("%d %d", x + (113 + 95) * scale, y + (16 + 65) * scale)
            }
        }
        END { if (centre == "") exit 1; print centre }'
}

# One round: start the program, wait for its window, let it settle, measure.
# Prints "program_cpu xvfb_cpu ticks_per_second" (ticks only for Tivorel).
measure() {
    local name=$1 case=$2 home=$work/home-$1-$2-$3
    mkdir -p "$home"
    xdotool mousemove "$rest_x" "$rest_y"
    case $name in
    tivorel) HOME=$home "$probe" >"$home/out" 2>"$home/err" & ;;
    baseline) HOME=$home "$baseline_probe" >"$home/out" 2>"$home/err" & ;;
    gpick) HOME=$home gpick >"$home/out" 2>"$home/err" & ;;
    kmag) HOME=$home kmag >"$home/out" 2>"$home/err" & ;;
    floor-qt) HOME=$home "$floor_qt" >"$home/out" 2>"$home/err" & ;;
    floor-*) "$floor" "${name#floor-}" >"$home/out" 2>"$home/err" & ;;
    esac
    local pid=$!
    pids+=("$pid")
    if [ "${name#floor-}" != "$name" ] && [ "$name" != floor-qt ]; then
        sleep 0.5 # no window to wait for
        kill -0 "$pid" 2>/dev/null || { echo "peers.sh: $name ended at once:" >&2; cat "$home/err" >&2; return 1; }
    elif ! timeout 60 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1; then
        echo "peers.sh: $name showed no window within 60 s; its stderr:" >&2
        cat "$home/err" >&2
        return 1
    fi
    if [ "$name" = tivorel ] || [ "$name" = baseline ] && { [ "$case" = noise ] || [ ! -s "$work/refresh" ]; }; then
        local centre
        centre=$(magnifier_centre "$pid") || {
            echo "peers.sh: cannot find $name's magnifier on the screen" >&2
            return 1
        }
        # shellcheck disable=SC2086 # "X Y"
        [ -s "$work/refresh" ] || refresh_rate $centre >"$work/refresh"
        # shellcheck disable=SC2086
        [ "$case" = noise ] && xdotool mousemove $centre
    fi
    sleep 2 # start-up work is not what is measured
    local mover=
    if [ "$case" = moving ]; then
        # shellcheck disable=SC2046 # one argument per word
        xdotool $(mover_arguments $(((seconds + 3) * 100))) >/dev/null 2>&1 &
        mover=$!
        pids+=("$mover")
        sleep 0.5
    fi
    local t0 t1 p0 p1 x0 x1
    t0=$EPOCHREALTIME
    p0=$(cpu_ticks "$pid")
    x0=$(cpu_ticks "$xvfb_pid")
    local probe_run=
    [ "$name" = tivorel ] || [ "$name" = baseline ] && probe_run=1
    [ -n "$probe_run" ] && kill -USR1 "$pid"
    sleep "$seconds"
    [ -n "$probe_run" ] && kill -USR1 "$pid"
    t1=$EPOCHREALTIME
    p1=$(cpu_ticks "$pid")
    x1=$(cpu_ticks "$xvfb_pid")
    [ -n "$mover" ] && stop "$mover"
    stop "$pid"
    # A program left running would load the X server through every later round.
    if kill -0 "$pid" 2>/dev/null; then
        echo "peers.sh: $name still runs after its round" >&2
        return 1
    fi
    local ticks=-
    if [ -n "$probe_run" ]; then
        ticks=$(grep '^mark ' "$home/out" | awk '
            { sub(/.*ticks=/, ""); n[NR] = $1; sub(/.*seconds=/, ""); s[NR] = $1 }
            END { if (NR == 2) printf "%.0f", (n[2] - n[1]) / (s[2] - s[1]); else printf "-" }')
    fi
    awk -v t0="$t0" -v t1="$t1" -v hz="$clock_ticks" -v p0="$p0" -v p1="$p1" -v x0="$x0" -v x1="$x1" \
        -v ticks="$ticks" 'BEGIN {
            wall = t1 - t0
            printf "%.1f %.1f %s\n", 100 * (p1 - p0) / hz / wall, 100 * (x1 - x0) / hz / wall, ticks
        }'
}

results=$work/results
# Tivorel and the baseline take turns round by round, so that a change in the
# machine's load between rounds falls on both alike.
for group in "tivorel${baseline:+ baseline}" gpick kmag floor-timer floor-query floor-qt; do
    cases="still moving"
    [ "${group#tivorel}" != "$group" ] && cases="still moving noise"
    [ "${group#floor-}" != "$group" ] && cases=still
    for case in $cases; do
        for round in $(seq "$rounds"); do
            for name in $group; do
                line=$(measure "$name" "$case" "$round") || exit 1
                echo "$name $case $line" >>"$results"
            done
        done
    done
done

echo "CPU in % of one core: median (range) of $rounds rounds of $seconds s; screen ${screen}, openbox," \
     "plasma picture; moving: 100 pointer moves a second; noise: the pointer on Tivorel's magnifier"
echo "refresh rate of the monitor under Tivorel's window: $(cat "$work/refresh")"
awk '
    function median(list, count,    sorted, i, j, t) {
        for (i = 1; i <= count; i++) sorted[i] = list[i]
        for (i = 2; i <= count; i++)
            for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) { t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t }
        low = sorted[1]; high = sorted[count]
        return count % 2 ? sorted[(count + 1) / 2] : (sorted[count / 2] + sorted[count / 2 + 1]) / 2
    }
    function cell(list, count,    m) {
        m = median(list, count)
        return sprintf("%.1f (%.1f-%.1f)", m, low, high)
    }
    {
        key = $1 " " $2
        if (!(key in n)) order[++keys] = key
        i = ++n[key]
        prog[key, i] = $3; xs[key, i] = $4; total[key, i] = $3 + $4; ticks[key, i] = $5
    }
    END {
        printf "%-16s %-20s %-20s %-20s %s\n", "program, case", "program CPU", "X server CPU", "total", "ticks/s"
        for (k = 1; k <= keys; k++) {
            key = order[k]
            for (i = 1; i <= n[key]; i++) { a[i] = prog[key, i]; b[i] = xs[key, i]; c[i] = total[key, i]; d[i] = ticks[key, i] }
            tick = "-"
            if (d[1] != "-") { median(d, n[key]); tick = sprintf("%.0f-%.0f", low, high) }
            printf "%-16s %-20s %-20s %-20s %s\n", key, cell(a, n[key]), cell(b, n[key]), cell(c, n[key]), tick
        }
    }' "$results"
