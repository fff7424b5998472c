#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tivorel need, and only
# those that are missing. Usage: install-deps.sh [build|preview|test|windows|windows-build|peers|wayland]...
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  libfontconfig-dev libfreetype-dev fonts-liberation2
  qt6-base-dev libxcb1-dev libxcb-randr0-dev libxcb-xtest0-dev libxcb-xfixes0-dev
  libxcb-damage0-dev libxcb-xinput-dev libx11-dev
  # Wayland desktops: the portal's screen-cast streams are read with libpipewire
  libpipewire-0.3-dev
  fonts-wine
)
# What showing the program without a display takes: a private X server, a way to
# move the pointer and to take a screenshot.
preview_packages=(xvfb xdotool imagemagick x11-utils x11-xserver-utils)
test_packages=(
  googletest libgtest-dev libbenchmark-dev python3 dpkg-dev file
  xvfb x11-xserver-utils x11-utils xdotool imagemagick
  clang libclang-rt-dev
  # spa's headers, for the fuzz target of the screen-cast buffer intake
  libspa-0.2-dev
  # the package's checkers, and window managers and a compositor for the e2e tier
  lintian appstream desktop-file-utils
  xfwm4 picom
  # a private session bus for the portal session tests (dbus-run-session)
  dbus-daemon
)
# The Windows program: the MinGW-w64 cross compiler (its -posix variant, whose
# C++ threads GoogleTest needs) ...
# ... with its installer (wixl) and portable archive ...
windows_build_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix msitools wixl)
# ... and its tests under Wine: 64-bit Wine, GoogleTest's sources to build it
# for Windows, the window font and a Courier New stand-in for the prefix, and a
# private X server with a window manager, pointer and keyboard, and screenshots.
windows_packages=(
  "${windows_build_packages[@]}" wine wine64 googletest python3 fonts-wine fonts-liberation2
  xvfb openbox xdotool imagemagick x11-utils x11-xserver-utils
)

# bench/peers.sh: two programs of the same kind to measure beside ours, on a
# private X server with a window manager and a textured picture.
peers_packages=(gpick kmag xvfb openbox xdotool imagemagick x11-utils)

# tools/wayland-desktop.sh: a headless GNOME Wayland desktop (mutter with
# Xwayland, PipeWire, the GNOME screen-cast portal, the accessibility bus that
# tests answer the portal's dialog through), and weston as a second compositor.
wayland_packages=(
  mutter pipewire wireplumber pipewire-bin xwayland xdg-desktop-portal xdg-desktop-portal-gnome
  at-spi2-core gir1.2-atspi-2.0 python3-gi weston dbus
  # xdpyinfo: how the desktop script knows that mutter's Xwayland answers
  x11-utils
  # fusermount3: the document portal mounts a file system in the runtime folder,
  # which stopping a desktop must be able to unmount
  fuse3
  # tests/e2e-wayland/mutter_pointer.c reads PipeWire frames and talks D-Bus through GIO
  gcc pkg-config libpipewire-0.3-dev libglib2.0-dev
  # the Qt platform theme a GNOME desktop gives the program (GTK 3, with an X
  # connection of its own whose loss the mutter fault sessions see)
  qt6-gtk-platformtheme
)

wanted=()
for kind in "${@:-build}"; do
  case "$kind" in
    build) wanted+=("${build_packages[@]}") ;;
    preview) wanted+=("${preview_packages[@]}") ;;
    test) wanted+=("${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    windows-build) wanted+=("${windows_build_packages[@]}") ;;
    peers) wanted+=("${peers_packages[@]}") ;;
    wayland) wanted+=("${wayland_packages[@]}") ;;
    *) echo "install-deps.sh: unknown set '$kind'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps.sh: run as root to install ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
