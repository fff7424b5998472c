#!/usr/bin/env bash
# How fast Tivorel, gpick and KMag, each at its defaults, show a change, measured
# from outside on one private Xvfb with openbox and a textured root picture:
#   pointer   the pointer jumps (XTest) to a spot whose neighbourhood differs;
#   screen    the pointer rests over a small window of the probe's own, which
#             turns to the other of two colours;
#   motion    the pointer keeps moving, 100 times a second, round a cycle of 60
#             spots whose neighbourhoods share no pixel; each move is an event.
# Latency runs from just before the probe sends the change to the first damage
# report on the program's window whose pixels, read back, differ from before
# (bench/LatencyProbe.cpp, its parts in bench/latency/). Moves in motion come faster than a program may paint,
# so a paint is matched to a move by its picture: the probe first rests the
# pointer on each spot and keeps the window's settled picture. A move's latency
# then runs to the first paint showing that move's spot or a later move's (one
# that skips to a newer position has caught up with the older ones too); paints
# that show no known spot (half drawn) answer nothing. Percentiles are over all events; a timed-out event
# ranks above every shown one, so a percentile that lands on one reads ">T". The
# same latencies by the X server's own clock (whole ms) are a check on the
# probe's: a probe woken late would show only in its own figures.
#
#   latency.sh --build DIR [--events N] [--programs "tivorel gpick kmag"]
#              [--kinds "pointer screen motion"]
#              [--screen WxH] [--timeout-ms MS] [--logs DIR]
#
#   --build DIR      a build folder with bench/tivorel_latency_probe and ui/tivorel
#   --events N       measured events per program and kind of change (default 500)
#   --kinds LIST     which kinds, of pointer, screen and motion (default all three)
#   --programs LIST  which programs, of tivorel, gpick and kmag (default all three)
#   --screen WxH     the server's screen (default 1920x1080)
#   --timeout-ms MS  an event not shown within this is a timeout (default 500)
#   --logs DIR       keep each run's per-event latencies and probe output here
#
# gpick and kmag are installed (apt-get) when missing. Each program starts afresh
# for each kind of change, with a home folder of its own, so from its defaults.
# Exits non-zero when a program could not be measured.
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

. "$here/args.sh"
build=
events=500
programs="tivorel gpick kmag"
kinds="pointer screen motion"
screen=1920x1080
timeout_ms=500
logs=
inner=
args_parse "build events programs kinds screen timeout-ms logs" "$@"
[ -n "$build" ] || usage
args_counts events timeout-ms
args_size screen
for name in $programs; do
    case $name in tivorel | gpick | kmag) ;; *) echo "latency.sh: unknown program '$name'" >&2; exit 2 ;; esac
done
[ -n "$programs" ] || usage
for kind in $kinds; do
    case $kind in pointer | screen | motion) ;; *) echo "latency.sh: unknown kind '$kind'" >&2; exit 2 ;; esac
done
[ -n "$kinds" ] || usage
args_folder build
probe=$build/bench/tivorel_latency_probe
[ -x "$probe" ] || { echo "latency.sh: no $probe (build target tivorel_latency_probe)" >&2; exit 1; }
tivorel=
for candidate in "$build/ui/tivorel" "$build/bench/tivorel_tick_probe"; do
    [ -x "$candidate" ] && tivorel=$candidate && break
done
case " $programs " in *" tivorel "*)
    [ -n "$tivorel" ] || { echo "latency.sh: no ui/tivorel in $build" >&2; exit 1; } ;;
esac
args_made_folder logs

if [ -z "$inner" ]; then
    "$root/tools/install-deps.sh" peers || exit 1
    # Per run: start-up and settling (in motion, two rounds of the spots), then
    # each event's timeout at worst, pauses included; nine runs at most.
    bound=$((9 * (160 + events * (timeout_ms + 200) / 1000) + 120))
    args_forward
    exec "$root/tools/xvfb-run-test.sh" --screen "${screen}x24" --timeout "$bound" -- "$0" "${forwarded[@]}"
fi

width=${screen%%x*}
height=${screen#*x}
. "$here/textured-desktop.sh"
textured_desktop latency "$width" "$height"

# Away from the windows: Tivorel's opens at the top left, gpick's and KMag's in
# the middle. Each program magnifies around the pointer, so it shows our window
# (the screen kind) or the picture where the pointer lands (pointer and motion).
# The probe refuses when either would touch the program's window.
rest_x=$((width * 85 / 100))
rest_y=$((height * 85 / 100))
area="$((width * 70 / 100)),$((height * 76 / 100)),$((width * 22 / 100)),$((height * 18 / 100))"

# One run: start the program, wait for its window, let it settle, measure.
# Appends "name kind key=value..." to the results; false when it failed.
measure() {
    local name=$1 kind=$2 home=$work/home-$1-$2
    mkdir -p "$home"
    xdotool mousemove "$rest_x" "$rest_y"
    case $name in
    tivorel) HOME=$home "$tivorel" >"$home/out" 2>"$home/err" & ;;
    gpick) HOME=$home gpick >"$home/out" 2>"$home/err" & ;;
    kmag) HOME=$home kmag >"$home/out" 2>"$home/err" & ;;
    esac
    local pid=$!
    pids+=("$pid")
    if ! timeout 60 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1; then
        echo "latency.sh: $name showed no window within 60 s; its stderr:" >&2
        cat "$home/err" >&2
        stop "$pid"
        return 1
    fi
    sleep 2 # start-up work is not what is measured
    local probe_kind=move where=(--area "$area")
    [ "$kind" = screen ] && probe_kind=screen && where=()
    [ "$kind" = motion ] && probe_kind=motion
    local status=0
    "$probe" --pid "$pid" --kind "$probe_kind" --events "$events" --timeout-ms "$timeout_ms" \
        --x "$rest_x" --y "$rest_y" "${where[@]}" --log "$home/events" \
        >"$home/probe.out" 2>"$home/probe.err" || status=$?
    kill -0 "$pid" 2>/dev/null || { echo "latency.sh: $name ended during the run" >&2; status=1; }
    stop "$pid"
    if [ -n "$logs" ]; then
        cp "$home/events" "$logs/$name-$kind.events" 2>/dev/null
        cat "$home/probe.out" "$home/probe.err" >"$logs/$name-$kind.probe" 2>/dev/null
    fi
    if ! grep -q '^window=' "$home/probe.out"; then
        echo "latency.sh: the probe could not measure $name ($kind):" >&2
        cat "$home/probe.err" >&2
        return 1
    fi
    echo "$name $kind $(cat "$home/probe.out")" >>"$work/results"
    [ "$status" -eq 0 ] || echo "latency.sh: $name ($kind) showed none of the events" >&2
    return "$status"
}

failed=()
for name in $programs; do
    for kind in $kinds; do
        if ! measure "$name" "$kind"; then
            failed+=("$name/$kind")
            grep -q "^$name $kind " "$work/results" 2>/dev/null || echo "$name $kind" >>"$work/results"
        fi
    done
done

echo "Latency in ms from the change to the program's window showing it; $events events each," \
     "timeout $timeout_ms ms; screen $screen, openbox, plasma picture"
[ -f "$work/results" ] && awk -v timeout="$timeout_ms" '
    {
        delete v
        for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = substr($i, length(kv[1]) + 2) }
        if (NR == 1)
            printf "%-8s %-7s %8s %8s %8s %8s %9s %16s %11s %20s\n", "program", "change", "p50", "p90", "p99", "max",
                   "timeouts", "server p50/99/max", "idle period", "repaints (unchanged)"
        if (NF == 2) { printf "%-8s %-7s %8s\n", $1, $2, "not measured"; next }
        period = v["period_ms"] + 0 > 0 ? sprintf("%.1f ms", v["period_ms"]) : "none"
        printf "%-8s %-7s %8s %8s %8s %8s %9s %16s %11s %20s\n", $1, $2, v["p50"], v["p90"], v["p99"], v["max"],
               v["timeouts"] "/" v["events"], v["server_p50"] "/" v["server_p99"] "/" v["server_max"], period,
               v["damage"] " (" v["unchanged"] ")"
        if (v["restless_areas"] + 0 > 0)
            note[++notes] = sprintf("%s, %s: %s area(s) of the window changed by itself while idle (%s changes in %s s," \
                                    " a caret?); %s later changes wholly inside them were not taken for answers",
                                    $1, $2, v["restless_areas"], v["idle_changes"], v["idle_s"], v["restless_changes"])
        if (v["kind"] == "motion")
            note[++notes] = sprintf("%s, motion: %s moves/s; %s of %s spots had a picture of their own (%s not the same" \
                                    " twice); %s paints, %s showing no known spot, %s an older one than already shown",
                                    $1, v["moves_per_s"], v["known_spots"], v["spots"], v["unsteady_spots"], v["paints"],
                                    v["unmatched"], v["stale"])
        if (v["ambiguous"] + 0 > 0)
            note[++notes] = sprintf("%s, %s: %s events may have been shown up to %s ms later than given" \
                                    " (another repaint of the same pixels came before the read-back)",
                                    $1, $2, v["ambiguous"], v["ambiguous_max_ms"])
    }
    END {
        print "server: the same latencies by the X server'"'"'s clock (whole ms), which no delay in waking the probe can lengthen"
        print "idle period: the step of unchanged repaints with nothing happening (a refresh timer); pauses between"
        print "events add up to one such period at random, so that events fall at every phase of it"
        for (i = 1; i <= notes; i++) print note[i]
    }' "$work/results"

if [ ${#failed[@]} -gt 0 ]; then
    echo "latency.sh: not measured: ${failed[*]}" >&2
    exit 1
fi
exit 0
