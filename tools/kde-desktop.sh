#!/usr/bin/env bash
# A headless KDE Plasma (KWin) Wayland desktop with the KDE screen-cast and
# remote-desktop portal, for trying Tivorel on KWin by hand. Everything runs in
# a private XDG_RUNTIME_DIR with a session bus and configuration folders of its
# own, so several can run side by side and none reads the user's KDE settings.
#
#   kde-desktop.sh start [--size WxH] [--outputs N] [--dir PARENT] [--timeout SECONDS]
#       Starts the desktop and prints shell assignments for eval: XDG_RUNTIME_DIR,
#       DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY, DISPLAY, XDG_SESSION_TYPE,
#       XDG_CURRENT_DESKTOP, the XDG_*_HOME folders, TIVOREL_WAYLAND_DIR and
#       TIVOREL_WAYLAND_STOP (the command that stops it). Progress goes to stderr.
#   kde-desktop.sh stop DIR
#       Stops every process of the desktop in DIR, by pid, and removes DIR.
#   kde-desktop.sh run [start options] -- COMMAND [ARG]...
#       Starts a desktop, runs the command in it, stops it; returns the command's code.
#
# --outputs N gives KWin N virtual monitors of the one size, side by side.
# Each piece gets --timeout seconds (default 90) to come up; one that does not
# is named, with its log. Needs kwin-wayland and xdg-desktop-portal-kde besides
# what tools/install-deps.sh wayland installs. KWin 5.27 sends no pictures on
# the streams of its virtual outputs, only the pointer: see tests/e2e-wayland/KDE.md.
set -u

usage() {
    sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

say() { echo "kde-desktop.sh: $*" >&2; }

# Every process of one desktop carries this in its environment, so that stop
# also finds what the session bus or KWin started on their own, and nothing else.
marker_name=TIVOREL_KDE_STACK

kde_portal=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde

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
    local dir=$1 pids=() pid lock number
    unset "$marker_name"
    [ -f "$dir/pids" ] || { say "stop: $dir is not a desktop this script started"; return 1; }
    mapfile -t pids < <(tac "$dir/pids"; stack_pids "$dir")
    [ ${#pids[@]} -gt 0 ] && kill -TERM "${pids[@]}" 2>/dev/null
    for _ in $(seq 100); do
        alive "${pids[@]}" || break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do
        kill -0 "$pid" 2>/dev/null && { say "stop: pid $pid ignored TERM, killing it"; kill -KILL "$pid" 2>/dev/null; }
    done
    if grep -qF " $dir/runtime/doc " /proc/mounts 2>/dev/null; then
        fusermount3 -u -z "$dir/runtime/doc" 2>/dev/null || umount -l "$dir/runtime/doc" 2>/dev/null
    fi
    # Xwayland, started by KWin, leaves its lock and socket behind when it is
    # ended by a signal; only those whose lock names that Xwayland are removed.
    if [ -f "$dir/xwayland.pid" ]; then
        for lock in /tmp/.X*-lock; do
            [ -f "$lock" ] || continue
            [ "$(tr -d ' \n' <"$lock")" = "$(cat "$dir/xwayland.pid")" ] || continue
            number=${lock#/tmp/.X}
            number=${number%-lock}
            rm -f "$lock" "/tmp/.X11-unix/X$number"
        done
    fi
    rm -rf --one-file-system "$dir"
}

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

wireplumber_connected() {
    pw-cli ls Client 2>/dev/null | grep -q 'application.name = "WirePlumber"'
}

# KWin starts Xwayland on the first free display and tells only its own
# children which; the child it starts once Xwayland is up writes it down.
x_display_answers() {
    [ -s "$dir/kwin-child.env" ] || return 1
    local display
    display=$(sed -n 's/^DISPLAY=//p' "$dir/kwin-child.env")
    [ -n "$display" ] || return 1
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 || return 1
    echo "$display" >"$dir/display"
    local number=${display#:}
    [ -f "/tmp/.X$number-lock" ] && tr -d ' \n' <"/tmp/.X$number-lock" >"$dir/xwayland.pid"
    return 0
}

launch() {
    local piece=$1
    shift
    setsid "$@" </dev/null >"$dir/logs/$piece.log" 2>&1 &
    launched=$!
    echo "$launched" >>"$dir/pids"
}

start_desktop() {
    local size=1024x768 outputs=1 parent=${TMPDIR:-/tmp}
    timeout=90
    while [ $# -gt 0 ]; do
        case $1 in
        --size) [ $# -ge 2 ] || usage; size=$2; shift 2 ;;
        --outputs) [ $# -ge 2 ] || usage; outputs=$2; shift 2 ;;
        --dir) [ $# -ge 2 ] || usage; parent=$2; shift 2 ;;
        --timeout) [ $# -ge 2 ] || usage; timeout=$2; shift 2 ;;
        -h | --help) usage ;;
        *) say "unknown option '$1'"; usage ;;
        esac
    done
    [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { say "bad size '$size'"; exit 2; }
    local width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
    [[ $outputs =~ ^[1-9]$ ]] || { say "bad output count '$outputs'"; exit 2; }
    for tool in dbus-daemon dbus-send dbus-update-activation-environment pipewire wireplumber \
        pw-cli kwin_wayland Xwayland xdpyinfo /usr/libexec/at-spi-bus-launcher \
        /usr/libexec/xdg-desktop-portal "$kde_portal"; do
        command -v "$tool" >/dev/null ||
            { say "$tool is missing: apt-get install kwin-wayland xdg-desktop-portal-kde, and tools/install-deps.sh wayland"; exit 1; }
    done

    mkdir -p "$parent" || exit 1
    dir=$(mktemp -d "$parent/tivorel-kde.XXXXXX") || exit 1
    dir=$(cd "$dir" && pwd -P)
    mkdir -m 700 "$dir/runtime" "$dir/logs" "$dir/config" "$dir/data" "$dir/cache" "$dir/state" \
        "$dir/portals" || exit 1
    : >"$dir/pids"
    trap 'say "giving up; stopping what was started"; stop_desktop "$dir"; exit 1' ERR
    trap 'stop_desktop "$dir"; exit 130' INT TERM HUP
    set -E

    local wayland=tivorel-kde-${dir##*.}
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
    export XDG_RUNTIME_DIR=$dir/runtime
    export "$marker_name=$dir"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
    # KWin and the portal write their settings (and the permission store its
    # grants) here, not into the user's folders.
    export XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache \
        XDG_STATE_HOME=$dir/state
    # Only KDE's portal backend: the GNOME and GTK ones the system also has would
    # be started on demand for what KDE's lacks, and they need a GNOME desktop.
    cp /usr/share/xdg-desktop-portal/portals/kde.portal "$dir/portals/"
    export XDG_DESKTOP_PORTAL_DIR=$dir/portals
    # The Qt dialogs of the portal must be on the accessibility bus from the start.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    export GSETTINGS_BACKEND=memory
    started=$EPOCHREALTIME

    launch dbus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
    wait_for "the session bus" "$launched" "$dir/logs/dbus.log" name_owned org.freedesktop.DBus || false

    launch pipewire pipewire
    wait_for pipewire "$launched" "$dir/logs/pipewire.log" pw-cli info 0 || false
    launch wireplumber wireplumber
    wait_for wireplumber "$launched" "$dir/logs/wireplumber.log" wireplumber_connected || false

    # kwin_wayland carries the file capability cap_sys_resource, which the
    # bounding set of containers like this one lacks: exec then fails with
    # "Operation not permitted". A copy has no capabilities and needs none.
    cp /usr/bin/kwin_wayland "$dir/kwin_wayland"
    printf '#!/bin/sh\nenv >%s/kwin-child.env.part && mv %s/kwin-child.env.part %s/kwin-child.env\nexec sleep infinity\n' \
        "$dir" "$dir" "$dir" >"$dir/kwin-child.sh"
    chmod +x "$dir/kwin-child.sh"
    launch kwin "$dir/kwin_wayland" --virtual --width "$width" --height "$height" --output-count "$outputs" \
        --xwayland --socket "$wayland" --no-lockscreen --no-global-shortcuts --no-kactivities \
        "$dir/kwin-child.sh"
    echo "$launched" >"$dir/kwin.pid"
    wait_for "kwin_wayland (Wayland socket and org.kde.KWin on the bus)" "$launched" "$dir/logs/kwin.log" \
        name_owned org.kde.KWin || false
    [ -S "$XDG_RUNTIME_DIR/$wayland" ] || { say "KWin made no Wayland socket $wayland"; false; }
    wait_for "Xwayland (the X display answering xdpyinfo)" "$launched" "$dir/logs/kwin.log" x_display_answers || false
    export WAYLAND_DISPLAY=$wayland DISPLAY
    DISPLAY=$(cat "$dir/display")
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP \
        KDE_SESSION_VERSION XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME \
        XDG_DESKTOP_PORTAL_DIR QT_LINUX_ACCESSIBILITY_ALWAYS_ON GSETTINGS_BACKEND "$marker_name" ||
        { say "could not set the session bus's activation environment"; false; }

    launch at-spi /usr/libexec/at-spi-bus-launcher --launch-immediately
    wait_for "the accessibility bus (at-spi-bus-launcher)" "$launched" "$dir/logs/at-spi.log" \
        name_owned org.a11y.Bus || false

    # The KDE portal is a Wayland client of KWin: KWin hands it the screen-cast
    # and fake-input protocols because its desktop file names them.
    launch portal-kde env QT_QPA_PLATFORM=wayland "$kde_portal"
    wait_for xdg-desktop-portal-kde "$launched" "$dir/logs/portal-kde.log" \
        name_owned org.freedesktop.impl.portal.desktop.kde || false
    launch portal /usr/libexec/xdg-desktop-portal
    wait_for xdg-desktop-portal "$launched" "$dir/logs/portal.log" \
        name_owned org.freedesktop.portal.Desktop || false
    trap - ERR INT TERM HUP
    say "desktop up after $(elapsed) s in $dir"

    local script
    script=$(cd "$(dirname "$0")" && pwd -P)/$(basename "$0")
    local var
    for var in XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME; do
        printf 'export %s=%q\n' "$var" "${!var}"
    done
    # Xwayland under KWin takes no authorization file: any local client may connect.
    printf 'unset XAUTHORITY\n'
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
