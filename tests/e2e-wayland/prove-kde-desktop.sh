#!/usr/bin/env bash
# Proves the KDE (KWin) test desktop end to end, on a desktop of its own:
#  - the KDE portal grants a remote-desktop session with a pointer and a
#    monitor stream without any dialog;
#  - the stream's cursor metadata follows the portal's pointer moves;
#  - with a built Tivorel, Return in its jump edit moves KWin's pointer to
#    origin + offsets (the stream reports it there).
# It also prints whether any picture came on the streams: KWin 5.27's virtual
# outputs send none (see KDE.md), so the program's colour and position
# readouts cannot follow there, and nothing here expects them to.
#
#   prove-kde-desktop.sh [BUILD_DIR] [TIVOREL]
#
# BUILD_DIR (default: a temporary folder) receives stream_cursor. TIVOREL
# defaults to build/release/ui/tivorel; the jump check is skipped without it.
# Needs kwin-wayland and xdg-desktop-portal-kde besides tools/install-deps.sh
# wayland. Ends with "N passed, N failed".
set -u
here=$(cd "$(dirname "$0")" && pwd -P)

if [ "${1:-}" != --inside ]; then
    build=${1:-}
    tivorel=${2:-$here/../../build/release/ui/tivorel}
    if [ -z "$build" ]; then
        build=$(mktemp -d) || exit 1
        trap 'rm -rf "$build"' EXIT
    fi
    mkdir -p "$build" || exit 1
    # shellcheck disable=SC2046 # pkg-config's flags are words
    cc -O2 -Wall -o "$build/stream_cursor" "$here/stream_cursor.c" "$here/screen_stream.c" \
        $(pkg-config --cflags --libs libpipewire-0.3) || exit 1
    "$here/../../tools/kde-desktop.sh" run -- "$0" --inside "$build" "$tivorel"
    exit
fi

build=$2
tivorel=$3
passed=0
failed=0
skipped=0
check() {
    local name=$1
    shift
    if "$@"; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        failed=$((failed + 1))
    fi
}

# Nothing answers a dialog here: a dialog would leave Start waiting until the timeout.
check "portal: Start grants a pointer and a stream, with no dialog" \
    "$here/portal_remote_desktop.py" --expect granted --timeout 20
check "portal: the stream's cursor follows the portal's pointer moves" \
    "$here/kde_pointer.py" follow --reader "$build/stream_cursor"
if [ -x "$tivorel" ]; then
    check "Tivorel: Return in the jump edit moves KWin's pointer" \
        "$here/kde_pointer.py" jump --reader "$build/stream_cursor" --tivorel "$tivorel"
else
    echo "SKIP Tivorel: no program at $tivorel"
    skipped=1
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
