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

here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source=desktop-stack.sh
. "$here/desktop-stack.sh"

# Besides what we start, the bus starts the document portal, the permission
# store, the GTK portal and the accessibility registry on demand.
marker_name=TIVOREL_WAYLAND_STACK
# mutter writes its own pid into Xwayland's lock.
lock_owner_file=mutter.pid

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

    new_desktop_dir "$parent" tivorel-wl
    local wayland=tivorel-wl-${dir##*.}
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
    # No GNOME session runs here, so GIO-based daemons must not wait for one.
    export GSETTINGS_BACKEND=memory
    start_bus_and_pipewire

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

    start_accessibility_bus

    launch portal-gnome /usr/libexec/xdg-desktop-portal-gnome
    wait_for xdg-desktop-portal-gnome "$launched" "$dir/logs/portal-gnome.log" \
        name_owned org.freedesktop.impl.portal.desktop.gnome || false
    start_portal

    print_exports XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY XAUTHORITY \
        XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
}

desktop_main "$@"
