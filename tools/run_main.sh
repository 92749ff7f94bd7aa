#!/usr/bin/env bash
# The main job: builds everything (optimised) and renders the demo patch
# through the plug-in with the command-line host, as a host would play it,
# to build/release/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
out=build/release/demo.wav
build/release/tools/wqhost render build/release/plugin/wavequill.so -o "$out" --length 4
echo "rendered: $out"
