#!/usr/bin/env bash
# Runs the README's Windows build command, tools/build-windows.sh, in a fresh copy
# of the source tree (the files git tracks or would add, nothing that is ignored,
# so no build folder) and checks the three files it says it made.
#
#   build-windows-fresh.sh SOURCE_DIR
set -u
source=$1
copy=$(mktemp -d "${TMPDIR:-/tmp}/tivorel-fresh.XXXXXX") || exit 1
trap 'rm -rf "$copy"' EXIT

(cd "$source" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$source" && xargs -0 cp --parents -t "$copy") || { echo "could not copy $source" >&2; exit 1; }
[ ! -e "$copy/build" ] || { echo "the copy has a build folder" >&2; exit 1; }

out=$(cd "$copy" && bash tools/build-windows.sh 2>&1)
status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: tools/build-windows.sh exited with $status on a fresh copy:"
    echo "$out"
    exit 1
fi
made=0
for path in $out; do
    case $path in "$copy"/*) ;; *) continue ;; esac
    if [ ! -s "$path" ]; then
        echo "FAIL: tools/build-windows.sh named $path, which is not there"
        exit 1
    fi
    made=$((made + 1))
done
[ "$made" -eq 3 ] || { echo "FAIL: expected three paths, got:"; echo "$out"; exit 1; }
echo "tools/build-windows.sh on a fresh copy made: $out" | sed "s#$copy/##g"
