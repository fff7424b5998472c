#!/usr/bin/env bash
# bench/args.sh, as latency.sh, peers.sh and wayland.sh use it: what a command
# line sets, what the second run inside the server is given, and what is refused.
set -u
here=$(cd "$(dirname "$0")" && pwd)
failures=0

# A script of the bench's shape: defaults, the parse, the checks, then the
# variables and the forwarded command line, one to a line.
folder=$(mktemp -d "${TMPDIR:-/tmp}/args-test.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
script=$folder/probe.sh
cat >"$script" <<SCRIPT
#!/usr/bin/env bash
# The usage: first line.
#   second line
set -u
. "$here/args.sh"
build= events=500 timeout_ms=500 screen=1920x1080 logs= inner=
args_parse "build events timeout-ms screen logs" "\$@"
args_counts events timeout-ms
args_size screen
args_folder build
args_made_folder logs
args_forward
echo "build=\$build events=\$events timeout_ms=\$timeout_ms screen=\$screen logs=\$logs inner=\$inner"
printf '[%s]' "\${forwarded[@]}"
echo
SCRIPT

# check STATUS EXPECTED ARGUMENT...: the run's exit status and its output,
# stdout and stderr together, with the folder's path written FOLDER.
check() {
    local status=$1 expected=$2 out got
    shift 2
    out=$(cd "$folder" && bash "$script" "$@" 2>&1)
    got=$?
    out=${out//$folder/FOLDER}
    if [ "$got" != "$status" ] || [ "$out" != "$expected" ]; then
        echo "FAIL: $*: status $got (wanted $status), output:" >&2
        echo "$out" >&2
        echo "wanted:" >&2
        echo "$expected" >&2
        failures=$((failures + 1))
    fi
}

usage=$'The usage: first line.\n  second line'
check 0 $'build=FOLDER events=500 timeout_ms=500 screen=1920x1080 logs= inner=\n[--inner][--build][FOLDER][--events][500][--timeout-ms][500][--screen][1920x1080]' \
    --build .
# Values with spaces and dashes survive, in whatever order given, and the
# second run gets them as given; a relative folder becomes absolute.
check 0 $'build=FOLDER events=7 timeout_ms=20 screen=8x6 logs=FOLDER/a b inner=1\n[--inner][--build][FOLDER][--events][7][--timeout-ms][20][--screen][8x6][--logs][FOLDER/a b]' \
    --inner --logs "a b" --timeout-ms 20 --screen 8x6 --events 7 --build "$folder"
check 2 "$usage" --help
check 2 "$usage" -h --build .
check 2 "$usage" --build
check 2 $'probe.sh: unknown option \'--bogus\'\n'"$usage" --bogus 1
check 2 $'probe.sh: unknown option \'events\'\n'"$usage" events 1
check 2 $'probe.sh: unknown option \'--timeout_ms\'\n'"$usage" --timeout_ms 1
check 2 'probe.sh: --events takes a whole number above 0' --build . --events 0
check 2 'probe.sh: --timeout-ms takes a whole number above 0' --build . --timeout-ms 1.5
check 2 'probe.sh: --screen takes WxH' --build . --screen 800
check 1 'probe.sh: no build folder' --build "$folder/none"

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "all cases passed"
