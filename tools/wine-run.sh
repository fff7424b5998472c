#!/usr/bin/env bash
# Runs a cross-built Windows executable under Wine: the emulator that ctest and
# gtest_discover_tests put in front of the Windows build's test programs.
#
#   wine-run.sh PROGRAM.exe [ARG]...
#
# The Wine prefix is $TIVOREL_WINEPREFIX, or wine-prefix in the build folder that
# holds the program (the folder with CMakeCache.txt), made on first use. The
# program's exit code is returned; when it is not 0, a line says what was run,
# what came back and what became of the prefix's wineserver, after Wine's own
# error messages.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/wine-env.sh
. "$root/tools/wine-env.sh"
wine_fixed_layout "$@"

[ $# -ge 1 ] || { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

prefix=${TIVOREL_WINEPREFIX:-$(wine_prefix_of "$1")} || exit 2
wine_env "$prefix"
# Wine's errors too: a run that fails early says nothing else (the test programs
# write to stdout, and a run that passes shows neither).
export WINEDEBUG=-all,err+all
wine_prefix_ready || exit 1
wine_server_start || exit 1
servers=$(wine_server_pid)

wine "$@"
status=$?
[ "$status" -eq 0 ] && exit 0
echo "wine-run.sh: 'wine $*' in $WINEPREFIX exited with status $status;" \
    "its wineserver was ${servers:-not running} at the start and is $(wine_server_pid | tr '\n' ' ')now" >&2
exit "$status"
