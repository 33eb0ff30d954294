#!/usr/bin/env bash
# Installs the Debian 12 packages Sorvel needs. Safe to run again: apt-get
# skips what is already there.
#   install-deps.sh run    what building and running the program needs
#   install-deps.sh        that, and everything the tests, benchmarks,
#                          fuzzing and packaging checks need
set -euo pipefail

run_packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev libglib2.0-bin
  # ICU is built from Debian's source into a static library of our own
  # (scripts/build-icu.sh): the source comes through dpkg-dev, and the data
  # tools of the very same version from icu-devtools
  dpkg-dev icu-devtools
  # spelling dictionaries for text fields (Arabic and English)
  hunspell-ar hunspell-en-us
)
test_packages=(
  # unit tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev
  # fuzzing (clang's libFuzzer and sanitizer runtimes)
  clang libclang-rt-14-dev
  # source formatting check
  clang-format
  # end-to-end tests: a private X server, a light window manager, X tools
  python3 xvfb xauth openbox xdotool x11-utils wmctrl imagemagick dbus at-spi2-core
  # the end-to-end tests on Wayland: a headless compositor with its debug
  # protocol (weston-debug) and screenshooter
  weston
  # ... reading the window's and the engine's texts through accessibility,
  # the desktop locales the language tests make and the catalogs they read,
  # and the toasts' emoji font
  python3-gi gir1.2-atspi-2.0 locales gettext-base fonts-noto-color-emoji
  # packaging and its checks
  desktop-file-utils appstream lintian binutils-mingw-w64-x86-64 file
  # the package installed in a minimal Debian 13 system
  debootstrap debian-archive-keyring
  # the Windows build (mingw-w64 with POSIX threads; ICU is cross-built like
  # the native one) and its tests under Wine
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
  # the Windows installer (NSIS's makensis)
  nsis
  # two release builds compared: another clock for the second, and the
  # differences shown when they differ
  faketime diffoscope-minimal
)

packages=("${run_packages[@]}")
[ "${1:-all}" = run ] || packages+=("${test_packages[@]}")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
