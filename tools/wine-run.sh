#!/usr/bin/env bash
# Runs a cross-built Windows executable under Wine: the emulator that ctest and
# gtest_discover_tests put in front of the Windows build's test programs.
#
#   wine-run.sh PROGRAM.exe [ARG]...
#
# The Wine prefix is $TIVOREL_WINEPREFIX, or wine-prefix in the build folder that
# holds the program (the folder with CMakeCache.txt), made on first use. The
# program's exit code is returned.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/wine-env.sh
. "$root/tools/wine-env.sh"

[ $# -ge 1 ] || { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

prefix=${TIVOREL_WINEPREFIX:-$(wine_prefix_of "$1")} || exit 2
wine_env "$prefix"
wine_prefix_ready || exit 1
wine_server_start
exec wine "$@"
