#!/usr/bin/env bash
# Pictures of the program's screen under both backends, at 96 and 192 dpi, and an
# exact comparison of two such sets: a change meant to leave the window as it was
# shows here as any pixel that moved.
#
#   compare.sh take LINUX_PROGRAM WINDOWS_PROGRAM.exe FOLDER
#   compare.sh compare BEFORE_FOLDER AFTER_FOLDER
#
# take fills FOLDER with qt-96, qt-192, win32-96 and win32-192: every distinct
# picture of the settled screen seen over a few seconds (the caret blinks, so a
# settled window has two), as NAME.<md5>.png. compare says, for each of the four,
# whether both folders saw the same set of pictures, and exits 1 when one differs.
# Either program may be given as "-" to leave its backend out.
# Not -e: wine-env.sh's functions expect commands that may fail.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

usage() {
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# The desktop behind the window: shapes, edges and a gradient, so the magnifier and
# the colour readouts show something that a misplaced pixel would change.
desktop_picture() {
    /usr/bin/convert -size 1024x768 gradient:'#1d4e89'-'#f2a541' \
        -fill '#2a9d8f' -draw 'rectangle 420,300 560,460' \
        -fill '#e63946' -draw 'circle 620,380 700,380' \
        -stroke '#264653' -strokewidth 3 -draw 'line 300,200 820,640' "$1"
}

# Runs on the private display: starts the program, puts the pointer on the desktop
# picture, waits for the screen to settle and keeps every distinct picture of it.
# Arguments: desktop picture, output prefix, then the command that starts the program.
shoot() {
    local desktop=$1 prefix=$2
    shift 2
    /usr/bin/display -window root "$desktop" || true
    "$@" >/dev/null 2>&1 &
    local program=$!
    # shellcheck disable=SC2064
    trap "kill $program 2>/dev/null || true" EXIT
    local found=
    for _ in $(seq 1 600); do
        if xdotool search --onlyvisible --name '^Tivorel$' >/dev/null 2>&1; then
            found=1
            break
        fi
        kill -0 "$program" 2>/dev/null || { echo "compare.sh: the program ended early" >&2; return 1; }
        sleep 0.1
    done
    [ -n "$found" ] || { echo "compare.sh: no window" >&2; return 1; }
    # Outside the window at either dpi: over its own window the program shows no
    # signal, which is noise that differs from tick to tick.
    xdotool mousemove 700 530
    local shot previous= current
    set -e
    shot=$(mktemp "${TMPDIR:-/tmp}/tivorel-shot.XXXXXX.png")
    # Settled: two pictures in a row agree (the readouts follow the pointer on the
    # next tick, Wine maps its window a little after it exists).
    for _ in $(seq 1 200); do
        sleep 0.1
        /usr/bin/import -window root "$shot"
        current=$(md5sum <"$shot" | cut -d' ' -f1)
        [ "$current" = "$previous" ] && break
        previous=$current
    done
    [ "$current" = "$previous" ] || { echo "compare.sh: the screen did not settle" >&2; return 1; }
    # Then three seconds of pictures, enough for the caret's both phases.
    for _ in $(seq 1 30); do
        /usr/bin/import -window root "$shot"
        # The pixels only: PNG headers carry times.
        current=$(/usr/bin/convert "$shot" rgb:- | md5sum | cut -d' ' -f1)
        [ -f "$prefix.$current.png" ] || cp "$shot" "$prefix.$current.png"
        sleep 0.1
    done
    rm -f "$shot"
}

take() {
    local linux_program=$1 windows_program=$2 folder=$3
    mkdir -p "$folder"
    folder=$(cd "$folder" && pwd)
    rm -f "$folder"/*.png
    local work status=0
    work=$(mktemp -d "${TMPDIR:-/tmp}/tivorel-compare.XXXXXX")
    desktop_picture "$work/desktop.png" || return 1
    local self
    self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

    if [ "$linux_program" != - ]; then
        # QT_SCALE_FACTOR=2 is the 192-dpi window: every 96-dpi unit two pixels.
        for dpi in 96 192; do
            "$root/tools/xvfb-run-test.sh" --screen 1024x768x24 --timeout 180 -- \
                env QT_SCALE_FACTOR=$((dpi / 96)) "$self" _shoot "$work/desktop.png" "$folder/qt-$dpi" \
                "$linux_program" || status=1
        done
    fi

    if [ "$windows_program" != - ]; then
        # A prefix of our own, where the system DPI (LogPixels) can be changed
        # without touching the prefix the Windows tests use.
        # shellcheck source=tools/wine-env.sh
        . "$root/tools/wine-env.sh"
        local prefix=${TIVOREL_SCREENSHOT_PREFIX:-$root/build/screenshots/wine-prefix}
        wine_env "$prefix"
        wine_prefix_ready || return 1
        for dpi in 96 192; do
            # Written while no session runs, read when the next one starts.
            wine_server_stop
            wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
                </dev/null >/dev/null 2>&1
            "$WINESERVER" -w </dev/null >/dev/null 2>&1
            TIVOREL_WINEPREFIX=$prefix "$root/tools/xvfb-run-test.sh" --screen 1024x768x24 --timeout 300 -- \
                "$self" _shoot "$work/desktop.png" "$folder/win32-$dpi" \
                "$root/tools/wine-gui-run.sh" --window-manager "$windows_program" || status=1
        done
        wine_server_stop
    fi
    rm -rf "$work"
    return $status
}

# For each new picture, the old one nearest to it: how many pixels differ, and
# the rectangle (WxH+X+Y) that holds them.
where_different() {
    local before=$1 after=$2 name=$3 new old
    for new in "$after/$name".*.png; do
        [ -f "$new" ] || continue
        [ -f "$before/$(basename "$new")" ] && continue
        local best= best_count=
        for old in "$before/$name".*.png; do
            [ -f "$old" ] || continue
            local count
            count=$(/usr/bin/compare -metric AE "$old" "$new" null: 2>&1 | cut -d' ' -f1)
            if [ -z "$best_count" ] || [ "${count%.*}" -lt "${best_count%.*}" ]; then
                best=$old
                best_count=$count
            fi
        done
        [ -n "$best" ] || continue
        local box
        box=$(/usr/bin/convert "$best" "$new" -compose difference -composite -threshold 0 -trim \
            -format '%wx%h%O' info: 2>/dev/null)
        echo "  $(basename "$new"): $best_count pixels differ from $(basename "$best"), within $box"
    done
}

compare() {
    local before=$1 after=$2 status=0
    for name in qt-96 qt-192 win32-96 win32-192; do
        local old new
        old=$(cd "$before" && ls "$name".*.png 2>/dev/null | sort | tr '\n' ' ')
        new=$(cd "$after" && ls "$name".*.png 2>/dev/null | sort | tr '\n' ' ')
        if [ -z "$old" ] && [ -z "$new" ]; then
            echo "$name: not taken"
        elif [ "$old" = "$new" ]; then
            echo "$name: identical ($(wc -w <<<"$old") distinct pictures)"
        else
            echo "$name: DIFFERENT"
            echo "  before: $old"
            echo "  after:  $new"
            where_different "$before" "$after" "$name"
            status=1
        fi
    done
    return $status
}

case ${1:-} in
take) [ $# -eq 4 ] || usage; take "$2" "$3" "$4" ;;
compare) [ $# -eq 3 ] || usage; compare "$2" "$3" ;;
_shoot) shift; shoot "$@" ;;
*) usage ;;
esac
