#!/usr/bin/env bash
# The main job: builds what it ships, optimised — the plug-in, its demo
# patch and the command-line host, without the tests and benchmarks — and
# plays the bundled song (tests/demo/demo_song.mid) through the plug-in's
# demo synthesizer with the command-line host, as a host would, to
# build/release/demo.wav. WQ_JOBS sets the number of build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/jobs.sh
bash tools/setup.sh main
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DWQ_TESTS=OFF -DWQ_BENCH=OFF >/dev/null
cmake --build build/release -j "$jobs" --target wavequill wqhost
out=build/release/demo.wav
build/release/tools/wqhost render build/release/plugin/wavequill.so --midi tests/demo/demo_song.mid -o "$out"
echo "rendered: $out"
