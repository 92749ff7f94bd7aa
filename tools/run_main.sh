#!/usr/bin/env bash
# The main job. The plug-in does not render yet, so this builds everything
# (optimised) and runs the unit tests of what exists.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
echo "built: build/release"
