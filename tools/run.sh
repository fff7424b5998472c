#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a running Tivorel: installs what is
# missing, builds the optimised program and starts it on $DISPLAY. Without a
# display it starts the program on a private Xvfb instead, saves a screenshot of
# it and prints the screenshot's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A folder of its own: the test command's optimised build has tests and benchmarks
# in it, and sharing one folder would leave whichever options came first.
build="$root/build/run"

if [ -n "${DISPLAY:-}" ]; then
  "$root/tools/install-deps.sh" build
else
  "$root/tools/install-deps.sh" build preview
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVOREL_BUILD_TESTS=OFF \
      -DTIVOREL_BUILD_BENCH=OFF -DTIVOREL_BUILD_GUI=ON -DTIVOREL_SANITIZE=OFF >/dev/null
cmake --build "$build" --target tivorel -j "$(nproc 2>/dev/null || echo 2)"

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/ui/tivorel"
fi

shot="$root/build/tivorel-screenshot.png"
"$root/tools/xvfb-run-test.sh" --screen 1024x768x24 --timeout 60 -- bash -c '
  set -e
  # Something to look at under the pointer: a coloured root window.
  xsetroot -solid "#3070c0"
  "$1" & program=$!
  for _ in $(seq 1 100); do
    xdotool search --name "^Tivorel$" >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool mousemove 600 400
  sleep 0.5
  /usr/bin/import -window root -crop 420x300+0+0 "$2"
  kill $program
  wait $program || true
' _ "$build/ui/tivorel" "$shot"
echo "No DISPLAY: ran Tivorel on a private Xvfb; screenshot: $shot"
