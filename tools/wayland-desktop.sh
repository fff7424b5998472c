#!/usr/bin/env bash
# A headless GNOME (mutter) Wayland desktop with the screen-cast portals, for
# the Wayland end-to-end tests. Everything runs in a private XDG_RUNTIME_DIR
# with a session bus of its own, so several can run side by side.
#
#   wayland-desktop.sh start [--size WxH]... [--dir PARENT] [--timeout SECONDS]
#       Starts the desktop and prints shell assignments for eval: XDG_RUNTIME_DIR,
#       DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY, DISPLAY, XAUTHORITY,
#       XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP, TIVOREL_WAYLAND_DIR and
#       TIVOREL_WAYLAND_STOP (the command that stops it). Progress goes to stderr.
#   wayland-desktop.sh stop DIR
#       Stops every process of the desktop in DIR, by pid, and removes DIR.
#   wayland-desktop.sh run [start options] -- COMMAND [ARG]...
#       Starts a desktop, runs the command in it, stops it; returns the command's code.
#
# Each --size adds a monitor, left to right; the default is one of 1024x768:
# mutter renders in software here, and small monitors keep it from taking both
# CPUs. Each piece gets --timeout seconds (default 90) to come up; one that does
# not is named, with its log.
set -u

usage() {
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

say() { echo "wayland-desktop.sh: $*" >&2; }

# The processes of one desktop carry this in their environment, so that stop
# also finds what the session bus started on demand (the document portal, the
# permission store, the GTK portal, the accessibility registry), and nothing else.
marker_name=TIVOREL_WAYLAND_STACK

stack_pids() {
    local dir=$1 proc pid
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [ "$pid" = "$$" ] && continue
        { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "$marker_name=$dir" && echo "$pid"
    done
}

alive() {
    local pid
    for pid in "$@"; do kill -0 "$pid" 2>/dev/null && return 0; done
    return 1
}

stop_desktop() {
    local dir=$1 pids=() pid lock
    # The pipelines below must not carry the marker, or they would find themselves.
    unset "$marker_name"
    [ -f "$dir/pids" ] || { say "stop: $dir is not a desktop this script started"; return 1; }
    # Those we started ourselves come first, newest first, then whatever the bus started.
    mapfile -t pids < <(tac "$dir/pids"; stack_pids "$dir")
    [ ${#pids[@]} -gt 0 ] && kill -TERM "${pids[@]}" 2>/dev/null
    for _ in $(seq 100); do
        alive "${pids[@]}" || break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do
        kill -0 "$pid" 2>/dev/null && { say "stop: pid $pid ignored TERM, killing it"; kill -KILL "$pid" 2>/dev/null; }
    done
    # The document portal mounts a FUSE file system in the runtime folder; it is
    # gone when the portal ends cleanly, but a killed one leaves it behind.
    if grep -qF " $dir/runtime/doc " /proc/mounts 2>/dev/null; then
        fusermount3 -u -z "$dir/runtime/doc" 2>/dev/null || umount -l "$dir/runtime/doc" 2>/dev/null
    fi
    # mutter leaves Xwayland's lock files and sockets behind when it ends by a
    # signal; only those whose lock names our mutter are removed.
    if [ -f "$dir/mutter.pid" ]; then
        for lock in /tmp/.X*-lock; do
            [ -f "$lock" ] || continue
            [ "$(tr -d ' \n' <"$lock")" = "$(cat "$dir/mutter.pid")" ] || continue
            number=${lock#/tmp/.X}
            number=${number%-lock}
            rm -f "$lock" "/tmp/.X11-unix/X$number"
        done
    fi
    rm -rf --one-file-system "$dir"
}

# Polls until the command succeeds. Fails at once when the piece's process has
# died, and after the whole bound otherwise; both name the piece and show its log.
wait_for() {
    local piece=$1 pid=$2 log=$3
    shift 3
    local deadline=$((SECONDS + timeout))
    while ! "$@" >/dev/null 2>&1; do
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            say "$piece exited before it came up; its log ($log):"
            tail -n 40 "$log" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            say "$piece did not come up within $timeout s; its log ($log):"
            tail -n 40 "$log" >&2
            return 1
        fi
        sleep 0.2
    done
    say "$piece up after $(elapsed) s"
}

elapsed() {
    awk -v now="$EPOCHREALTIME" -v then="$started" 'BEGIN { printf "%.1f", now - then }'
}

name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

all_names_owned() {
    local name
    for name in "$@"; do name_owned "$name" || return 1; done
}

wireplumber_connected() {
    pw-cli ls Client 2>/dev/null | grep -q 'application.name = "WirePlumber"'
}

x_display_answers() {
    local display
    display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$dir/logs/mutter.log" | head -n 1)
    [ -n "$display" ] || return 1
    local auth
    auth=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
    [ -n "$auth" ] || return 1
    DISPLAY=$display XAUTHORITY=$auth xdpyinfo >/dev/null 2>&1 || return 1
    echo "$display" >"$dir/display"
    echo "$auth" >"$dir/xauthority"
}

# Starts a daemon of the desktop in a session of its own, so it outlives this
# script and no terminal's signals reach it, with its output in its log.
launch() {
    local piece=$1
    shift
    setsid "$@" </dev/null >"$dir/logs/$piece.log" 2>&1 &
    launched=$!
    echo "$launched" >>"$dir/pids"
}

start_desktop() {
    local sizes=() parent=${TMPDIR:-/tmp} size monitors=()
    timeout=90
    while [ $# -gt 0 ]; do
        case $1 in
        --size) [ $# -ge 2 ] || usage; sizes+=("$2"); shift 2 ;;
        --dir) [ $# -ge 2 ] || usage; parent=$2; shift 2 ;;
        --timeout) [ $# -ge 2 ] || usage; timeout=$2; shift 2 ;;
        -h | --help) usage ;;
        *) say "unknown option '$1'"; usage ;;
        esac
    done
    [ ${#sizes[@]} -gt 0 ] || sizes=(1024x768)
    for size in "${sizes[@]}"; do
        [[ $size =~ ^[0-9]+x[0-9]+(@[0-9.]+)?$ ]] || { say "bad size '$size'"; exit 2; }
        monitors+=(--virtual-monitor "$size")
    done
    for tool in dbus-daemon dbus-send dbus-update-activation-environment pipewire wireplumber \
        pw-cli mutter Xwayland xdpyinfo /usr/libexec/at-spi-bus-launcher \
        /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome; do
        command -v "$tool" >/dev/null ||
            { say "$tool is missing: tools/install-deps.sh wayland installs it"; exit 1; }
    done

    mkdir -p "$parent" || exit 1
    # mktemp makes the folder mode 700, which XDG_RUNTIME_DIR must have. The
    # path is kept short: the sockets in it must fit in a unix socket address.
    dir=$(mktemp -d "$parent/tivorel-wl.XXXXXX") || exit 1
    dir=$(cd "$dir" && pwd -P)
    mkdir -m 700 "$dir/runtime" "$dir/logs" || exit 1
    : >"$dir/pids"
    trap 'say "giving up; stopping what was started"; stop_desktop "$dir"; exit 1' ERR
    trap 'stop_desktop "$dir"; exit 130' INT TERM HUP
    set -E

    local name wayland
    name=tivorel-wl-${dir##*.}
    wayland=$name
    # Nothing of the caller's desktop may leak into this one.
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
    export XDG_RUNTIME_DIR=$dir/runtime
    export "$marker_name=$dir"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
    # No GNOME session runs here, so GIO-based daemons must not wait for one.
    export GSETTINGS_BACKEND=memory
    started=$EPOCHREALTIME

    launch dbus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
    wait_for "the session bus" "$launched" "$dir/logs/dbus.log" name_owned org.freedesktop.DBus || false

    launch pipewire pipewire
    wait_for pipewire "$launched" "$dir/logs/pipewire.log" pw-cli info 0 || false
    launch wireplumber wireplumber
    wait_for wireplumber "$launched" "$dir/logs/wireplumber.log" wireplumber_connected || false

    launch mutter mutter --headless "${monitors[@]}" --wayland --wayland-display="$wayland"
    echo "$launched" >"$dir/mutter.pid"
    wait_for "mutter (Wayland socket, ScreenCast and RemoteDesktop on the bus)" "$launched" \
        "$dir/logs/mutter.log" \
        all_names_owned org.gnome.Mutter.ScreenCast org.gnome.Mutter.RemoteDesktop org.gnome.Mutter.DisplayConfig || false
    [ -S "$XDG_RUNTIME_DIR/$wayland" ] || { say "mutter made no Wayland socket $wayland"; false; }
    wait_for "Xwayland (the X display answering xdpyinfo)" "$launched" "$dir/logs/mutter.log" x_display_answers || false
    export WAYLAND_DISPLAY=$wayland DISPLAY XAUTHORITY
    DISPLAY=$(cat "$dir/display")
    XAUTHORITY=$(cat "$dir/xauthority")
    # What the bus starts on demand gets the same desktop as what we start.
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR GSETTINGS_BACKEND "$marker_name" ||
        { say "could not set the session bus's activation environment"; false; }

    launch at-spi /usr/libexec/at-spi-bus-launcher --launch-immediately
    wait_for "the accessibility bus (at-spi-bus-launcher)" "$launched" "$dir/logs/at-spi.log" \
        name_owned org.a11y.Bus || false

    launch portal-gnome /usr/libexec/xdg-desktop-portal-gnome
    wait_for xdg-desktop-portal-gnome "$launched" "$dir/logs/portal-gnome.log" \
        name_owned org.freedesktop.impl.portal.desktop.gnome || false
    launch portal /usr/libexec/xdg-desktop-portal
    wait_for xdg-desktop-portal "$launched" "$dir/logs/portal.log" \
        name_owned org.freedesktop.portal.Desktop || false
    trap - ERR INT TERM HUP
    say "desktop up after $(elapsed) s in $dir"

    local script
    script=$(cd "$(dirname "$0")" && pwd -P)/$(basename "$0")
    local var
    for var in XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY XAUTHORITY \
        XDG_SESSION_TYPE XDG_CURRENT_DESKTOP; do
        printf 'export %s=%q\n' "$var" "${!var}"
    done
    printf 'export TIVOREL_WAYLAND_DIR=%q\n' "$dir"
    printf 'export TIVOREL_WAYLAND_STOP=%q\n' "$(printf '%q stop %q' "$script" "$dir")"
}

run_desktop() {
    local options=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -ge 2 ] || usage
    shift
    local assignments
    assignments=$("$0" start "${options[@]}") || exit 1
    eval "$assignments"
    trap 'stop_desktop "$TIVOREL_WAYLAND_DIR"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    "$@" <&0 &
    local command=$!
    wait "$command"
}

[ $# -ge 1 ] || usage
action=$1
shift
case $action in
start) start_desktop "$@" ;;
stop) [ $# -eq 1 ] || usage; stop_desktop "$1" ;;
run) run_desktop "$@" ;;
-h | --help) usage ;;
*) say "unknown action '$action'"; usage ;;
esac
