#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to the Windows program: installs the
# MinGW-w64 cross compiler if it is missing, builds tivorel.exe optimised and
# linked statically (it needs no DLL beyond those Windows comes with), and prints
# the path of the executable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/windows-release"

"$root/tools/install-deps.sh" windows-build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DTIVOREL_BUILD_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target tivorel -j "$(nproc 2>/dev/null || echo 2)" >"$build.build.log" 2>&1 ||
  { cat "$build.build.log"; exit 1; }
echo "$build/ui/tivorel.exe"
