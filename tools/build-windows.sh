#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to the Windows program and its
# packages: installs the MinGW-w64 cross compiler and the packaging tools if they
# are missing, builds tivorel.exe optimised and linked statically (it needs no
# DLL beyond those Windows comes with), the per-user installer (.msi) and the
# portable archive (.zip), and prints the paths of the three, one a line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/windows-release"

"$root/tools/install-deps.sh" windows-build
# A new clone has no build folder; the logs below go beside the build.
mkdir -p "$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DTIVOREL_BUILD_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target tivorel tivorel_msi tivorel_zip -j "$(nproc 2>/dev/null || echo 2)" \
  >"$build.build.log" 2>&1 || { cat "$build.build.log"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "$build/ui/tivorel.exe"
echo "$build/packaging/tivorel-$version-x64.msi"
echo "$build/packaging/tivorel-$version-x64-portable.zip"
