#!/usr/bin/env bash
# Proves the Wayland test desktop end to end, on a desktop of its own:
#  - mutter_pointer moves the compositor's pointer and reads it back from its
#    stream's cursor metadata, and grabs a frame;
#  - a portal remote-desktop session answered with Share is granted a pointer
#    and a monitor stream, whose cursor metadata follows the portal's moves;
#  - with the remote-interaction box left unticked it gets the stream only;
#  - the same session answered with Cancel ends with response 1.
#
#   prove-desktop.sh [BUILD_DIR]
#
# BUILD_DIR (default: a temporary folder) receives mutter_pointer and the frame.
# Needs tools/install-deps.sh wayland. Ends with "N passed, N failed".
set -u
here=$(cd "$(dirname "$0")" && pwd -P)

if [ "${1:-}" != --inside ]; then
    build=${1:-}
    if [ -z "$build" ]; then
        build=$(mktemp -d) || exit 1
        trap 'rm -rf "$build"' EXIT
    fi
    mkdir -p "$build" || exit 1
    # shellcheck disable=SC2046 # pkg-config's flags are words
    cc -O2 -Wall -Wno-unused-parameter -o "$build/mutter_pointer" "$here/mutter_pointer.c" "$here/screen_stream.c" \
        $(pkg-config --cflags --libs libpipewire-0.3 gio-2.0) || exit 1
    "$here/../../tools/wayland-desktop.sh" run -- "$0" --inside "$build"
    exit
fi

build=$2
pointer=$build/mutter_pointer
passed=0
failed=0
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

own_session() {
    local reply ok=1
    coproc MP { timeout 120 "$pointer"; }
    ask() { echo "$1" >&"${MP[1]}" && read -r -t 20 reply <&"${MP[0]}"; }
    read -r -t 60 reply <&"${MP[0]}" && echo "mutter_pointer: $reply"
    [[ $reply == ready* ]] || return 1
    # Warps, then waits up to 10 s for the stream to report the expected place.
    warp_lands() {
        ask "warp $1" && [ "$reply" = ok ] || return 1
        for _ in $(seq 100); do
            ask where
            [ "$reply" = "$2" ] && break
            sleep 0.1
        done
        echo "where after warp $1: $reply"
        [ "$reply" = "$2" ]
    }
    warp_lands "321 234" "321 234" || ok=0
    # Beyond the monitor the pointer stops at its last pixel.
    warp_lands "5000 -20" "1023 0" || ok=0
    ask "grab $build/frame.ppm"
    echo "grab: $reply"
    [ "$reply" = "ok 1024x768" ] && [ "$(head -c 2 "$build/frame.ppm")" = P6 ] || ok=0
    ask quit
    wait "$MP_PID" 2>/dev/null
    [ "$ok" = 1 ]
}

# The dialog is answered while the request waits for it.
portal_session() {
    local answer=$1 expect=$2 status
    shift 2
    "$here/portal_remote_desktop.py" --expect "$expect" "$@" &
    local request=$!
    "$here/portal_dialog.py" "$answer" --timeout 60 || { kill "$request"; wait "$request"; return 1; }
    wait "$request"
}

check "own session: warp, where, grab" own_session
check "portal: Share grants a pointer and a stream with the cursor" portal_session accept granted --reader "$pointer"
check "portal: Share without remote interaction grants a stream and no devices" portal_session view-only view-only
check "portal: Cancel ends Start with response 1" portal_session cancel refused
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
