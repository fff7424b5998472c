# What tools/wayland-desktop.sh and tools/kde-desktop.sh share: a private
# desktop's folder, its daemons started and waited for, stopping it by pid,
# and the start/stop/run commands. Sourced, not run.
#
# The sourcing script sets, before it calls desktop_main "$@":
#   marker_name      the environment variable that every process of one desktop
#                    carries, set to its folder, so that stop also finds what the
#                    session bus or the compositor started on their own, and
#                    nothing else;
#   lock_owner_file  the file in the folder that holds the pid Xwayland's lock
#                    file names, so that stop removes the lock and socket that a
#                    compositor ended by a signal leaves behind;
# and defines start_desktop, which calls new_desktop_dir, launch and wait_for,
# and ends with print_exports.

usage() {
    # The comment block at the top of the script, without its "#".
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
    exit 2
}

say() { echo "$(basename "$0"): $*" >&2; }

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
    # Only the lock (and socket) whose lock names our own Xwayland's owner go.
    if [ -f "$dir/$lock_owner_file" ]; then
        for lock in /tmp/.X*-lock; do
            [ -f "$lock" ] || continue
            [ "$(tr -d ' \n' <"$lock")" = "$(cat "$dir/$lock_owner_file")" ] || continue
            number=${lock#/tmp/.X}
            number=${number%-lock}
            rm -f "$lock" "/tmp/.X11-unix/X$number"
        done
    fi
    rm -rf --one-file-system "$dir"
}

# Makes the desktop's folder under PARENT (mode 700, as XDG_RUNTIME_DIR must
# be), with runtime/ and logs/ and any further subfolders named, sets dir, and
# stops whatever was started should the start fail or be interrupted. The
# path is kept short: the sockets in it must fit in a unix socket address.
new_desktop_dir() {
    local parent=$1 prefix=$2
    shift 2
    mkdir -p "$parent" || exit 1
    dir=$(mktemp -d "$parent/$prefix.XXXXXX") || exit 1
    dir=$(cd "$dir" && pwd -P)
    mkdir -m 700 "$dir/runtime" "$dir/logs" "${@/#/$dir/}" || exit 1
    : >"$dir/pids"
    trap 'say "giving up; stopping what was started"; stop_desktop "$dir"; exit 1' ERR
    trap 'stop_desktop "$dir"; exit 130' INT TERM HUP
    set -E
    # Nothing of the caller's desktop may leak into this one.
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
    export XDG_RUNTIME_DIR=$dir/runtime
    export "$marker_name=$dir"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
    started=$EPOCHREALTIME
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

# The session bus, PipeWire and WirePlumber, which every desktop here starts with.
start_bus_and_pipewire() {
    launch dbus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
    wait_for "the session bus" "$launched" "$dir/logs/dbus.log" name_owned org.freedesktop.DBus || false
    launch pipewire pipewire
    wait_for pipewire "$launched" "$dir/logs/pipewire.log" pw-cli info 0 || false
    launch wireplumber wireplumber
    wait_for wireplumber "$launched" "$dir/logs/wireplumber.log" wireplumber_connected || false
}

start_accessibility_bus() {
    launch at-spi /usr/libexec/at-spi-bus-launcher --launch-immediately
    wait_for "the accessibility bus (at-spi-bus-launcher)" "$launched" "$dir/logs/at-spi.log" \
        name_owned org.a11y.Bus || false
}

# The portal itself, last, once its desktop's backend is up; then the desktop is.
start_portal() {
    launch portal /usr/libexec/xdg-desktop-portal
    wait_for xdg-desktop-portal "$launched" "$dir/logs/portal.log" \
        name_owned org.freedesktop.portal.Desktop || false
    trap - ERR INT TERM HUP
    say "desktop up after $(elapsed) s in $dir"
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

# Prints an export line for each variable named, then the folder and the
# command that stops the desktop.
print_exports() {
    local script var
    script=$(cd "$(dirname "$0")" && pwd -P)/$(basename "$0")
    for var in "$@"; do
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

desktop_main() {
    [ $# -ge 1 ] || usage
    local action=$1
    shift
    case $action in
    start) start_desktop "$@" ;;
    stop) [ $# -eq 1 ] || usage; stop_desktop "$1" ;;
    run) run_desktop "$@" ;;
    -h | --help) usage ;;
    *) say "unknown action '$action'"; usage ;;
    esac
}
