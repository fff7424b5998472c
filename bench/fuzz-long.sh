#!/usr/bin/env bash
# Long fuzzing runs: each fuzz target (tests/fuzz) for at least ten million
# executions, starting from the committed seeds plus whatever earlier long runs
# found. Prints the executions, seconds and rate of each target; exits non-zero when
# a target finds an input on which the program disagrees with the reference, or
# breaks what its input's reader must keep (the input is kept and named).
#
#   bench/fuzz-long.sh [--runs N] [--seconds S] [--build DIR] [--jobs 1|2] [--workers W] [TARGET]...
#
# TARGETs are field_value relative_text jump_target field_typing pixel_format
# stream_layout pipewire_buffer start_reply monitor_state (default all); --seconds
# ends each run after S seconds even short of N executions (the reply targets,
# which go through D-Bus, run some thousand a second). The targets are built with
# clang in DIR (default build/fuzz), configured there if need be. --jobs runs
# that many targets at once; --workers runs each target as W processes sharing
# one corpus, N/W executions each, and counts the executions of all of them.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=10000000
seconds=0
build="$root/build/fuzz"
jobs=1
workers=1
targets=()
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz-long.sh: unknown option '$1'" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(field_value relative_text jump_target field_typing pixel_format stream_layout
    pipewire_buffer start_reply monitor_state)

if [ ! -f "$build/build.ninja" ]; then
    # The fuzz targets need the core, spa's headers and QtDBus: no window system,
    # no benchmarks.
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTIVOREL_BUILD_GUI=OFF -DTIVOREL_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
        { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" -j 2 --target "${targets[@]/#/fuzz_}" >"$build.fuzz-build.log" 2>&1 ||
    { tail -30 "$build.fuzz-build.log"; echo "fuzz-long.sh: build failed (clang with libFuzzer?)" >&2; exit 1; }

out="$build/tests/fuzz/long"
mkdir -p "$out"
# One worker of a target: its log is NAME.log, or NAME.W.log past the first.
worker_log() { if [ "$2" = 0 ]; then echo "$out/$1.log"; else echo "$out/$1.$2.log"; fi; }
run_one() {
    local name=$1 corpus="$out/corpus-$1" worker pids=() status=0
    mkdir -p "$corpus" "$out/findings"
    for ((worker = 0; worker < workers; worker++)); do
        # Each worker draws its own inputs: libFuzzer seeds its generator from the
        # clock and pid. They share the corpus, which each reloads as it grows.
        "$build/tests/fuzz/fuzz_$name" -runs=$((runs / workers)) -max_total_time="$seconds" -max_len=4096 -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/findings/$name-" \
            "$corpus" "$root/tests/fuzz/seeds/$name" >"$(worker_log "$name" "$worker")" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || status=$?
    done
    echo $status >"$out/$name.status"
}

running=0
for name in "${targets[@]}"; do
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

status=0
printf '%-14s %12s %8s %10s %7s  %s\n' target executions seconds exec/s corpus result
for name in "${targets[@]}"; do
    executed=0 seconds=
    for ((worker = 0; worker < workers; worker++)); do
        wlog=$(worker_log "$name" "$worker")
        ran=$(sed -n 's/^stat::number_of_executed_units: *//p' "$wlog" | tail -1)
        executed=$((executed + ${ran:-0}))
        took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$wlog" | tail -1)
        [ -n "$took" ] && { [ -z "$seconds" ] || [ "$took" -gt "$seconds" ]; } && seconds=$took
    done
    units=$(find "$out/corpus-$name" -type f | wc -l)
    if [ "$(cat "$out/$name.status")" = 0 ]; then
        result=ok
    else
        result="FINDING: $(cat "$out/$name".*log | grep -m1 -E 'MISMATCH|INVARIANT|ERROR|runtime error|reply fuzz:'); see $out/$name.*log"
        status=1
    fi
    rate=
    [ -n "$seconds" ] && [ "$seconds" -gt 0 ] && rate=$((executed / seconds))
    printf '%-14s %12s %8s %10s %7s  %s\n' "$name" "$executed" "${seconds:-?}" "${rate:-?}" "$units" "$result"
done
exit $status
