#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a tested build: installs what is
# missing, builds the optimised configuration (warnings are errors) and the
# AddressSanitizer + UndefinedBehaviorSanitizer one, and runs every test tier in
# both, after a short fuzzing run of the core built with clang and the Windows
# build's tests under Wine. Exits non-zero when any build step or test fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# The Wayland tier's headless GNOME desktop too.
"$root/tools/install-deps.sh" test wayland || exit 1

configure_and_build() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DTIVOREL_WERROR=ON "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

mkdir -p "$root/build"
# The fuzz targets need clang's libFuzzer; they need no window system.
# Every option is given on every configure: a folder configured earlier with other
# options (by hand, or an older script) keeps them in its cache otherwise.
CC=clang CXX=clang++ configure_and_build "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVOREL_BUILD_TESTS=ON -DTIVOREL_BUILD_GUI=OFF -DTIVOREL_BUILD_BENCH=OFF -DTIVOREL_SANITIZE=OFF -DTIVOREL_LTO=ON || exit 1
configure_and_build "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTIVOREL_BUILD_TESTS=ON -DTIVOREL_BUILD_GUI=ON \
  -DTIVOREL_BUILD_BENCH=OFF -DTIVOREL_SANITIZE=ON -DTIVOREL_LTO=OFF || exit 1
# The package test checks the package as it would ship, so it has a maintainer.
configure_and_build "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVOREL_BUILD_TESTS=ON \
  -DTIVOREL_BUILD_GUI=ON -DTIVOREL_BUILD_BENCH=ON -DTIVOREL_SANITIZE=OFF -DTIVOREL_LTO=ON \
  -DTIVOREL_MAINTAINER="Tivorel Packagers <packagers@tivorel.example>" || exit 1
# The Windows program, cross-built with MinGW-w64; its tests run under Wine, in a
# Wine prefix of the build folder made afresh for every run.
(. "$root/tools/wine-env.sh" && wine_env "$root/build/windows/wine-prefix" && wine_server_stop &&
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock")
configure_and_build "$root/build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVOREL_BUILD_TESTS=ON -DTIVOREL_BUILD_GUI=ON -DTIVOREL_BUILD_BENCH=OFF \
  -DTIVOREL_SANITIZE=OFF -DTIVOREL_LTO=ON || exit 1

# A tier that finds no tests has failed: it would otherwise pass having run nothing.
run_tier() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" "${@:2}"
}

status=0
echo "== fuzzing the field conversions, the jump and the readers of outside input, briefly"
run_tier "$root/build/fuzz" -L fuzz --timeout 900 || status=1
echo "== tests of the Windows build under Wine"
run_tier "$root/build/windows" --timeout 900 || status=1
echo "== tests under AddressSanitizer + UndefinedBehaviorSanitizer"
run_tier "$root/build/asan" --timeout 600 || status=1
echo "== tests of the optimised build"
run_tier "$root/build/release" --timeout 600 || status=1
exit $status
