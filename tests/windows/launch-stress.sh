#!/usr/bin/env bash
# Starts a Windows program RUNS times, JOBS at a time, through tools/wine-run.sh
# (or, with --plain-wine, through plain wine in the same prefix), and fails if
# any start failed, with what each said.
#
#   launch-stress.sh [--plain-wine] RUNS JOBS PROGRAM.exe [ARG]...
#
# Each process's heap is padded by 32 MiB (glibc's malloc top_pad), so that a
# heap that the kernel places at random reaches the fixed pages Wine needs at
# 0x7ffe0000 about once in 40 starts rather than once in a few thousand: plain
# wine then fails here almost surely, and the launcher, which starts Wine with a
# fixed layout, never should.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tools/wine-env.sh
. "$root/tools/wine-env.sh"

plain=
if [ "${1:-}" = --plain-wine ]; then
    plain=1
    shift
fi
[ $# -ge 3 ] || { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
runs=$1 jobs=$2
shift 2

export GLIBC_TUNABLES=glibc.malloc.top_pad=$((32 * 1024 * 1024))
work=$(mktemp -d "${TMPDIR:-/tmp}/launch-stress.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

start() {
    if [ -n "$plain" ]; then
        wine_env "${TIVOREL_WINEPREFIX:-$(wine_prefix_of "$1")}"
        WINEDEBUG=-all,err+all wine "$@"
    else
        "$root/tools/wine-run.sh" "$@"
    fi
}

# The prefix and its server first, so that every start below is a plain start.
start "$@" >"$work/first.log" 2>&1 || { echo "launch-stress.sh: the first start failed:"; cat "$work/first.log"; }
for ((run = 1; run <= runs; run += jobs)); do
    for ((job = run; job < run + jobs && job <= runs; job++)); do
        (start "$@" >"$work/$job.log" 2>&1; echo $? >"$work/$job.status") &
    done
    wait
done

failed=0
for ((job = 1; job <= runs; job++)); do
    status=$(cat "$work/$job.status")
    [ "$status" -eq 0 ] && continue
    failed=$((failed + 1))
    echo "start $job: exit status $status:"
    sed 's/^/    /' "$work/$job.log" | head -n 20
done
echo "$((runs - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
