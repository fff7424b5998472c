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
      -DTIVOREL_BUILD_BENCH=OFF -DTIVOREL_BUILD_GUI=ON -DTIVOREL_SANITIZE=OFF -DTIVOREL_LTO=ON >/dev/null
cmake --build "$build" --target tivorel -j "$(nproc 2>/dev/null || echo 2)"

if [ -n "${DISPLAY:-}" ]; then
  exec "$build/ui/tivorel"
fi

shot="$root/build/tivorel-screenshot.png"
"$root/tools/screenshot.sh" "$build/ui/tivorel" "$shot" >/dev/null
echo "No DISPLAY: ran Tivorel on a private Xvfb; screenshot: $shot"
