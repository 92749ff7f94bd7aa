#!/usr/bin/env bash
# Installs what is needed, only where it is missing (Debian packages; run as
# root or with sudo).
#   bash tools/setup.sh main   what the main job needs: the compiler and
#                              CMake, and the image, font and X11
#                              libraries with the fonts the panel draws
#                              with, to build the plug-in and wqhost
#   bash tools/setup.sh        that, and what the tests need: the test and
#                              benchmark libraries, clang and its fuzzer
#                              runtime, the ThreadSanitizer runtime,
#                              third-party VST 2 plug-ins, Xvfb, and a
#                              decimal-comma locale for the locale tests
set -euo pipefail

scope=${1:-all}
main_packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev libfreetype-dev libfontconfig-dev
               fonts-liberation2 fonts-dejavu-core libx11-dev libxtst-dev)
# xvfb: the display the window tests start for themselves; Mesa's software
# OpenGL draws the third-party editors that the snapshot tests open there.
test_packages=(clang libclang-rt-14-dev libtsan2 libgtest-dev libgmock-dev libbenchmark-dev
               locales python3 dpf-plugins-vst xvfb xauth libgl1-mesa-dri)
# sox: an independent reader and writer of the WAV files the sample tests check.
test_packages+=(sox)
case "$scope" in
  main) packages=("${main_packages[@]}") ;;
  all) packages=("${main_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [main|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

[ "$scope" = main ] && exit 0
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: no de_DE.UTF-8 locale; locale tests will skip"
fi
