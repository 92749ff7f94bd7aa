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
#   bash tools/setup.sh windows  what the Windows build needs: mingw-w64
#                              (i686), wine with its 32-bit side (the i386
#                              architecture is added), the GoogleTest
#                              sources
set -euo pipefail

scope=${1:-all}
main_packages=(cmake make g++ pkg-config libpng-dev zlib1g-dev libfreetype-dev libfontconfig-dev
               fonts-liberation2 fonts-dejavu-core libx11-dev libxtst-dev)
# xvfb: the display the window tests start for themselves; Mesa's software
# OpenGL draws the third-party editors that the snapshot tests open there.
# openttd-openmsx, midicsv, python3-mido: real MIDI songs and the
# independent readers the MIDI file tests check against.
test_packages=(clang libclang-rt-14-dev libtsan2 libgtest-dev libgmock-dev libbenchmark-dev
               locales python3 dpf-plugins-vst xvfb xauth libgl1-mesa-dri
               openttd-openmsx midicsv python3-mido)
# sox: an independent reader and writer of the WAV files the sample tests
# check; Debian's General MIDI banks and FluidSynth, the real banks and the
# independent player the SoundFont tests check against.
test_packages+=(sox timgm6mb-soundfont fluid-soundfont-gm fluidsynth)
windows_packages=(g++-mingw-w64-i686 wine wine32:i386 libgtest-dev python3)
case "$scope" in
  main) packages=("${main_packages[@]}") ;;
  all) packages=("${main_packages[@]}" "${test_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  *) echo "usage: setup.sh [main|all|windows]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && SUDO=sudo
if [ "$scope" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

if [ "$scope" = main ] || [ "$scope" = windows ]; then exit 0; fi
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || echo "note: no de_DE.UTF-8 locale; locale tests will skip"
fi
