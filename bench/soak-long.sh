#!/usr/bin/env bash
# Long soak of the program, in two parts.
#
#  1. A million ticks (--ticks) through the real main window over the fake desktop
#     (tests/soak): resident size after the warm-up and at the end, and tick times
#     with fields of usual length and with a 100 000-character paste in an origin.
#  2. The real program on a private Xvfb for ten minutes (--minutes) at its 1 ms
#     tick, with the pointer moving over the screen, onto the magnifier and off it,
#     and odd texts typed into the origin fields; then, for a minute more, with its
#     error box open. Its RSS is sampled every 5 s (--sample); its stderr must stay
#     empty: the toolkit prints X errors there.
#
#   bench/soak-long.sh [--build DIR] [--ticks N] [--minutes M] [--sample S] [--skip-form] [--skip-program]
#
# DIR is an optimised build (default build/release) with the targets tivorel and
# soak_tests. Exits non-zero when memory grew by more than 1 MB after the warm-up,
# an X error or other message appeared, a second box opened, or the program died.
set -uo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/bench/$(basename "$0")"

usage() {
    sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build="$root/build/release"
ticks=1000000
minutes=10
sample=5
form=1
program=1
inner=
while [ $# -gt 0 ]; do
    case $1 in
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --ticks) [ $# -ge 2 ] || usage; ticks=$2; shift 2 ;;
    --minutes) [ $# -ge 2 ] || usage; minutes=$2; shift 2 ;;
    --sample) [ $# -ge 2 ] || usage; sample=$2; shift 2 ;;
    --skip-form) form=; shift ;;
    --skip-program) program=; shift ;;
    --inner) inner=1; shift ;;
    -h | --help) usage ;;
    *) echo "soak-long.sh: unknown option '$1'" >&2; usage ;;
    esac
done
build=$(cd "$build" 2>/dev/null && pwd) || { echo "soak-long.sh: no build folder '$build'" >&2; exit 1; }
tivorel="$build/ui/tivorel"

# Resident and peak resident size of a process, in kB.
memory() { awk '/^VmRSS:/ { rss = $2 } /^VmHWM:/ { hwm = $2 } END { print rss, hwm }' "/proc/$1/status" 2>/dev/null; }

# --- the real program, inside the private server -----------------------------------
if [ -n "$inner" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/soak-long.XXXXXX")
    mkdir -m 700 "$work/runtime"
    trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; [ -n "${sampler:-}" ] && kill "$sampler" 2>/dev/null; rm -rf "$work"' EXIT
    # Something to sample: a plaid of two colours.
    xsetroot -mod 7 5 -fg '#f08030' -bg '#2060a0'
    XDG_RUNTIME_DIR="$work/runtime" "$tivorel" 2>"$work/stderr" >/dev/null &
    pid=$!
    for _ in $(seq 300); do
        xdotool search --name '^Tivorel$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    windows() { xdotool search --onlyvisible --name '^Tivorel$' 2>/dev/null | wc -l; }
    [ "$(windows)" -ge 1 ] || { echo "soak-long.sh: the program's window did not appear" >&2; cat "$work/stderr" >&2; exit 1; }

    # The pointer's round, a few seconds long: across the screen, over the magnifier
    # (113..302, 16..145 in the window at the corner) and off it, and to the
    # screen's corners. One xdotool call makes the whole round.
    path=()
    for i in $(seq 0 99); do
        path+=(mousemove $(( (i * 37) % 1920 )) $(( (i * 23) % 1080 )) sleep 0.02)
        [ $((i % 25)) -eq 0 ] && path+=(mousemove 200 80 sleep 0.2 mousemove 250 120 sleep 0.2)
    done
    path+=(mousemove 0 0 sleep 0.05 mousemove 1919 0 sleep 0.05 mousemove 1919 1079 sleep 0.05 mousemove 0 1079 sleep 0.05)
    # The X origin (Edit1, centred at 65, 91) gets a new text every few rounds; the
    # key filter keeps only digits and '-' of what is typed.
    texts=("12a3-" "99999999999999999999999999999999" "--" "-2147483648" "x" "0")

    # RSS samples come from a sampler of their own, so that they keep their pace
    # whatever the pointer's rounds take.
    log="$work/rss.log"
    start=$(date +%s)
    (
        while kill -0 "$pid" 2>/dev/null; do
            echo "$(( $(date +%s) - start )) $(memory "$pid")"
            sleep "$sample"
        done
    ) >"$log" &
    sampler=$!
    end=$((start + minutes * 60))
    round=0
    alive=1
    while [ "$(date +%s)" -lt "$end" ]; do
        kill -0 "$pid" 2>/dev/null || { alive=; break; }
        xdotool "${path[@]}" 2>/dev/null
        round=$((round + 1))
        if [ $((round % 4)) -eq 0 ]; then
            xdotool mousemove 65 91 click 1 key End shift+Home BackSpace \
                type --delay 2 -- "${texts[$(( (round / 4) % ${#texts[@]} ))]}" 2>/dev/null
        fi
    done
    ran=$(( $(date +%s) - start ))
    at_end=$(memory "$pid")

    # The error box: Enter in a jump field holding "1-". It stays open for a minute
    # while the ticks go on; the window count says whether a second one came.
    most_windows=0
    box_start=
    if [ -n "$alive" ]; then
        xdotool mousemove 69 185 click 1 key End shift+Home BackSpace type -- "1-"
        xdotool key Return
        sleep 1
        box_start=$(memory "$pid")
        box_end_at=$(($(date +%s) + 60))
        while [ "$(date +%s)" -lt "$box_end_at" ]; do
            # Clicks on the main window are refused while the box is modal.
            xdotool mousemove 600 $((300 + RANDOM % 400)) sleep 0.5 mousemove 69 185 click 1 sleep 0.5 2>/dev/null
            n=$(windows)
            [ "$n" -gt "$most_windows" ] && most_windows=$n
            kill -0 "$pid" 2>/dev/null || { alive=; break; }
        done
        box_end=$(memory "$pid")
        # Escape on the box closes it (the box is the window not of the main one's
        # size). Enter would too, but its release reaches the jump field, whose jump
        # fails again and opens the next box.
        for id in $(xdotool search --onlyvisible --name '^Tivorel$' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            [ "$WIDTH" != 314 ] && xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Escape
        done
        sleep 0.5
        after_box=$(windows)
    fi

    kill "$sampler" 2>/dev/null
    wait "$sampler" 2>/dev/null
    status=0
    first=$(sed -n '1p' "$log")
    warm=$(awk '$1 >= 60 { print; exit }' "$log")
    [ -n "$warm" ] || warm=$first
    echo "program: ran $ran s at the 1 ms tick with the pointer moving; $(wc -l <"$log") RSS samples, every $sample s"
    echo "program: RSS kB (seconds, resident, peak): at start $first; after a minute $warm; at the end $ran $at_end"
    if [ -z "$alive" ]; then
        echo "program: FAILED: the program ended"
        status=1
    else
        grow=$(( $(echo "$at_end" | cut -d' ' -f2) - $(echo "$warm" | cut -d' ' -f3) ))
        echo "program: peak RSS grew $grow kB from the first minute to the end"
        [ "$grow" -gt 1024 ] && { echo "program: FAILED: peak RSS grew by more than 1 MB"; status=1; }
        echo "program: with the error box open for 60 s: RSS kB (resident, peak) $box_start -> $box_end;" \
             "most windows $most_windows (main + box = 2); after closing it $after_box"
        [ "$most_windows" -eq 2 ] || { echo "program: FAILED: not exactly one box"; status=1; }
        [ "$after_box" -eq 1 ] || { echo "program: FAILED: a box is still open"; status=1; }
        box_grow=$(( $(echo "$box_end" | cut -d' ' -f2) - $(echo "$box_start" | cut -d' ' -f2) ))
        [ "$box_grow" -gt 1024 ] && { echo "program: FAILED: peak RSS grew by more than 1 MB with the box open"; status=1; }
    fi
    errors=$(grep -ciE 'x ?error|xcb.*error|connection broke' "$work/stderr")
    echo "program: X errors on stderr: $errors; stderr lines: $(wc -l <"$work/stderr")"
    if [ -s "$work/stderr" ]; then
        echo "program: FAILED: stderr was not empty:"
        head -20 "$work/stderr"
        status=1
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    exit $status
fi

# --- the outer part ----------------------------------------------------------------
status=0
if [ -n "$form" ]; then
    soak="$build/tests/soak/soak_tests"
    [ -x "$soak" ] || { echo "soak-long.sh: no $soak (build the target soak_tests)" >&2; exit 1; }
    echo "== $ticks ticks through the main window over the fake desktop"
    started=$(date +%s)
    QT_QPA_PLATFORM=offscreen TIVOREL_SOAK_TICKS=$ticks "$soak" >"$build/soak-long.form.log" 2>&1
    result=$?
    grep '^soak:' "$build/soak-long.form.log"
    grep -A3 'Failure' "$build/soak-long.form.log"
    echo "form: $(( $(date +%s) - started )) s; $([ $result -eq 0 ] && echo passed || echo FAILED)"
    [ $result -eq 0 ] || status=1
fi
if [ -n "$program" ]; then
    [ -x "$tivorel" ] || { echo "soak-long.sh: no $tivorel (build the target tivorel)" >&2; exit 1; }
    echo "== the program on Xvfb for $minutes minutes, then a minute with its error box open"
    "$root/tools/xvfb-run-test.sh" --screen 1920x1080x24 --timeout $((minutes * 60 + 300)) -- \
        bash "$self" --inner --build "$build" --minutes "$minutes" --sample "$sample" || status=1
fi
exit $status
