#!/usr/bin/env bash
# The main job: builds everything (optimised) and plays the bundled song
# (tests/demo/demo_song.mid) through the plug-in's demo synthesizer with the
# command-line host, as a host would, to build/release/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
out=build/release/demo.wav
build/release/tools/wqhost render build/release/plugin/wavequill.so --midi tests/demo/demo_song.mid -o "$out"
echo "rendered: $out"
