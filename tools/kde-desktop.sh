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

here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source=desktop-stack.sh
. "$here/desktop-stack.sh"

marker_name=TIVOREL_KDE_STACK
# KWin starts Xwayland, whose lock names Xwayland itself.
lock_owner_file=xwayland.pid

kde_portal=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde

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

    new_desktop_dir "$parent" tivorel-kde config data cache state portals
    local wayland=tivorel-kde-${dir##*.}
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
    start_bus_and_pipewire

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

    start_accessibility_bus

    # The KDE portal is a Wayland client of KWin: KWin hands it the screen-cast
    # and fake-input protocols because its desktop file names them.
    launch portal-kde env QT_QPA_PLATFORM=wayland "$kde_portal"
    wait_for xdg-desktop-portal-kde "$launched" "$dir/logs/portal-kde.log" \
        name_owned org.freedesktop.impl.portal.desktop.kde || false
    start_portal

    # Xwayland under KWin takes no authorization file: any local client may connect.
    printf 'unset XAUTHORITY\n'
    print_exports XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE \
        XDG_CURRENT_DESKTOP XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
}

desktop_main "$@"
