#!/usr/bin/env bash
# Takes the README's picture of the window: the program on a private Xvfb over a
# desktop picture with shapes, edges and a gradient, the pointer where a line
# crosses the corner of a square on the gradient, so the magnifier has something to
# show. Also what tools/run.sh shows when there is no display.
#
#   screenshot.sh [PROGRAM] [OUTPUT.png]
#
# PROGRAM defaults to the run command's build (build/run/ui/tivorel), OUTPUT to
# assets/screenshot.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/run/ui/tivorel}
output=${2:-$root/assets/screenshot.png}
[ -x "$program" ] || { echo "screenshot.sh: no program at $program (tools/run.sh builds it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tivorel-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ImageMagick's tools by their full names: another "convert" may come first on PATH.
/usr/bin/convert -size 1024x768 gradient:'#1d4e89'-'#f2a541' \
  -fill '#2a9d8f' -draw 'rectangle 420,300 560,460' \
  -fill '#e63946' -draw 'circle 620,380 700,380' \
  -fill '#f1faee' -font Liberation-Sans-Bold -pointsize 64 -annotate +380+600 'Tivorel' \
  -stroke '#264653' -strokewidth 3 -draw 'line 300,200 820,640' "$work/desktop.png"

"$root/tools/xvfb-run-test.sh" --screen 1024x768x24 --timeout 120 -- bash -c '
  set -e
  # display sets the root background and then reports failure all the same.
  /usr/bin/display -window root "$1" || true
  "$2" 2>"$4/stderr" & program=$!
  trap "kill $program 2>/dev/null || true" EXIT
  for _ in $(seq 1 300); do
    xdotool search --name "^Tivorel$" >/dev/null 2>&1 && break
    kill -0 $program 2>/dev/null || { cat "$4/stderr" >&2; exit 1; }
    sleep 0.1
  done
  xdotool search --name "^Tivorel$" >/dev/null 2>&1 || { echo "screenshot.sh: no window" >&2; exit 1; }
  xdotool mousemove 424 303
  # The readouts say where the pointer is once a tick has seen it there: wait for
  # two screenshots in a row to agree, so the picture is of a settled window.
  previous=
  for _ in $(seq 1 100); do
    sleep 0.1
    /usr/bin/import -window root -crop 314x220+0+0 +repage "$3"
    current=$(md5sum <"$3")
    [ "$current" = "$previous" ] && exit 0
    previous=$current
  done
  echo "screenshot.sh: the window did not settle" >&2
  exit 1
' _ "$work/desktop.png" "$program" "$output" "$work"
echo "$output"
