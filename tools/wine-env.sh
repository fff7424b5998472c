# shellcheck shell=bash
# Shell functions for running the Windows build under Wine; source this file.
#
#   wine_prefix_of EXE   the prefix for a program of a build folder: wine-prefix
#                        in the folder with CMakeCache.txt above it
#   wine_env PREFIX      exports the environment every Wine run here uses
#   wine_prefix_ready    creates the prefix once (about 10 s), safe to call from
#                        several processes at a time
#   wine_server_start    starts the prefix's wineserver, detached from our output
#   wine_server_pid      the pids of the prefix's wineservers, if any run
#   wine_server_stop     ends the prefix's wineserver and every process in it
#   wine_fixed_layout "$@"
#                        at the top of a script that runs Wine: runs the script
#                        again, with the same arguments, with address-space
#                        randomisation off for it and all it starts
#
# The wineserver and wineboot get null standard handles: a server started by
# Wine itself inherits whatever stdout its first client had, and a reader of that
# pipe (ctest, $(...)) would then wait until the server exits. For the same reason
# nothing started under the prefix lock may inherit the lock's descriptor.

wine_prefix_of() {
    local dir
    dir=$(cd "$(dirname "$1")" && pwd) || return 1
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
        dir=$(dirname "$dir")
    done
    [ -f "$dir/CMakeCache.txt" ] || { echo "wine-env.sh: $1 is not inside a build folder" >&2; return 1; }
    echo "$dir/wine-prefix"
}

wine_env() {
    export WINEPREFIX=$1
    export WINEARCH=win64
    # No debug channels, and no Mono or Gecko installers: the program needs neither.
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if command -v wineserver >/dev/null 2>&1; then
        WINESERVER=$(command -v wineserver)
    else
        WINESERVER=/usr/lib/wine/wineserver # Debian keeps it off PATH
    fi
    export WINESERVER
}

wine_server_start() {
    # Stays up 30 s after its last client, so back-to-back runs share it. Exit
    # status 0: a new server, whose session (services, the desktop process) would
    # otherwise be started by the next program and hold on to its stderr.
    # Under the lock: a program started while the session boots would be the one
    # its processes inherit from.
    (
        flock -w 300 9 || { echo "wine-env.sh: timed out waiting for $WINEPREFIX.lock" >&2; exit 1; }
        "$WINESERVER" -p30 </dev/null >/dev/null 2>&1 9>&- || exit 0
        timeout 120 wineboot </dev/null >/dev/null 2>&1 9>&-
        exit 0
    ) 9>"$WINEPREFIX.lock"
}

# Found by what they are: a wineserver whose environment names this prefix.
wine_server_pid() {
    local comm pid
    for comm in /proc/[0-9]*/comm; do
        read -r pid <"$comm" 2>/dev/null || continue
        case $pid in wineserver*) ;; *) continue ;; esac
        pid=${comm#/proc/}
        pid=${pid%/comm}
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    return 0
}

wine_server_stop() {
    [ -d "$WINEPREFIX" ] && "$WINESERVER" -k </dev/null >/dev/null 2>&1
    return 0
}

# A prefix is used only once it says so; a half-made one (an interrupted run), or
# one made by an older version of these steps, is made again.
wine_prefix_version=2
wine_prefix_ready() {
    local marker="$WINEPREFIX/.tivorel-ready"
    [ "$(cat "$marker" 2>/dev/null)" = "$wine_prefix_version" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock -w 300 9 || { echo "wine-env.sh: timed out waiting for $WINEPREFIX.lock" >&2; exit 1; }
        [ "$(cat "$marker" 2>/dev/null)" = "$wine_prefix_version" ] && exit 0
        "$WINESERVER" -k </dev/null >/dev/null 2>&1 9>&-
        rm -rf "$WINEPREFIX"
        timeout 300 wineboot -i </dev/null >/dev/null 2>&1 9>&- ||
            { echo "wine-env.sh: wineboot -i failed for $WINEPREFIX" >&2; exit 1; }
        # The window font comes with Wine but is not installed into new prefixes
        # here; Courier New (the magnifier's caption) is not shipped with Wine at
        # all, and Liberation Mono has its metrics.
        local fonts=/usr/share/wine/fonts
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        for font in tahoma.ttf tahomabd.ttf; do
            [ -f "$fonts/$font" ] && cp "$fonts/$font" "$WINEPREFIX/drive_c/windows/Fonts/"
        done
        timeout 120 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /d 'Liberation Mono' /f \
            </dev/null >/dev/null 2>&1 9>&- ||
            { echo "wine-env.sh: could not set up fonts in $WINEPREFIX" >&2; exit 1; }
        # The face colour of Windows 10 and 11 (Wine's own is 245, 245, 245), which
        # the program takes from the system: what runs here looks as it does for
        # the people who use it.
        timeout 120 wine reg add 'HKCU\Control Panel\Colors' /v ButtonFace /d '240 240 240' /f \
            </dev/null >/dev/null 2>&1 9>&- ||
            { echo "wine-env.sh: could not set the colours in $WINEPREFIX" >&2; exit 1; }
        # The registry reaches the disk when the server ends.
        "$WINESERVER" -w </dev/null >/dev/null 2>&1 9>&-
        echo "$wine_prefix_version" >"$marker"
    ) 9>"$WINEPREFIX.lock"
}

# Debian's Wine comes without its preloader, which would keep the fixed addresses
# a Windows program needs (the shared user data page at 0x7ffe0000, just above the
# loader at 0x7d000000) free before anything else is mapped. The kernel puts the
# heap at a random place up to 1 GiB above the loader, and now and then it lands
# there: the program then ends at once with status 1, "failed to map the shared
# user data" (nothing at all under WINEDEBUG=-all), about once in a few thousand
# starts. Without randomisation the heap starts right after the loader, far below
# that page, on every run. Where the personality cannot be set (a seccomp filter),
# the script runs as it is.
wine_fixed_layout() {
    local personality arch
    read -r personality </proc/self/personality 2>/dev/null || return 0
    (( (16#$personality & 16#0040000) == 0 )) || return 0
    arch=$(uname -m)
    setarch "$arch" -R true 2>/dev/null || return 0
    exec setarch "$arch" -R "$BASH" "$0" "$@"
}
