#!/usr/bin/env bash
# The Windows build: cross-builds the 32-bit DLL (wavequill.dll), wqhost.exe
# and the unit tests with mingw-w64, runs every test program whole under
# wine, and checks the DLL against the Linux build: its exports, what
# `wqhost.exe info` reports, and the demo song rendered through it (equal to
# the Linux render within 1e-5). Needs the optimised Linux build
# (build/release) for the comparison; run_tests.sh runs this after it.
# WQ_JOBS sets the number of build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/jobs.sh
bash tools/setup.sh windows

echo "== Windows build (mingw-w64, i686)"
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DWQ_TESTS=ON >/dev/null
# A fresh wine prefix inside the build folder; wine's own messages are off.
export WINEPREFIX=$root/build/win32/wineprefix WINEDEBUG=-all
cmake --build build/win32 -j "$jobs"

echo "== Windows unit tests under wine"
# Each program runs whole, in one process (many wine processes at once make
# wine itself unreliable, and one process per test is slow under it).
pids=()
tests=(build/win32/tests/*_tests.exe)
for t in "${tests[@]}"; do
  (wine "$t" --gtest_brief=1 >"$t.log" 2>&1) &
  pids+=($!)
done
failed=0
for i in "${!tests[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${tests[$i]} failed under wine:"
    tail -n 60 "${tests[$i]}.log"
    failed=1
  else
    grep -E "^\[  PASSED  \]" "${tests[$i]}.log" | sed "s|^|$(basename "${tests[$i]}"): |"
  fi
done
[ "$failed" -eq 0 ] || exit 1

echo "== the DLL against the Linux build"
dll=build/win32/plugin/wavequill.dll
exports=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  grep -E '^\s+\[ *[0-9]+\]' | awk '{print $NF}' | LC_ALL=C sort | tr '\n' ' ')
if [ "$exports" != "VSTPluginMain main " ]; then
  echo "wavequill.dll exports '$exports', not exactly VSTPluginMain and main"
  exit 1
fi
wine build/win32/tools/wqhost.exe info "$dll" | tr -d '\r' | tail -n +2 >build/win32/info.txt
build/release/tools/wqhost info build/release/plugin/wavequill.so | tail -n +2 >build/win32/info-linux.txt
if ! diff build/win32/info-linux.txt build/win32/info.txt; then
  echo "wqhost.exe info of the DLL differs from wqhost info of the shared object"
  exit 1
fi
wine build/win32/tools/wqhost.exe render "$dll" --midi tests/demo/demo_song.mid -o build/win32/demo.wav --quiet
build/release/tools/wqhost render build/release/plugin/wavequill.so --midi tests/demo/demo_song.mid \
  -o build/win32/demo-linux.wav --quiet
python3 tools/compare_wav.py build/win32/demo-linux.wav build/win32/demo.wav 1e-5
echo "Windows build passed"
