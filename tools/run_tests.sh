#!/usr/bin/env bash
# Builds and runs every test: an optimised build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets
# (60 seconds each). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${WQ_FUZZ_SECONDS:-60}

bash tools/setup.sh

echo "== optimised build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DWQ_SANITIZE=ON -DWQ_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs")

echo "== fuzz targets (${fuzz_seconds}s each)"
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWQ_FUZZ=ON -DWQ_TESTS=OFF -DWQ_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
for target in build/fuzz/tests/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  corpus="build/fuzz/corpus/$name"
  rm -rf "$corpus" && mkdir -p "$corpus"
  build/fuzz/tests/fuzz/make_fuzz_seeds "$name" "$corpus"
  (cd build/fuzz && "$root/$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    "$root/$corpus" 2>&1 | tail -n 12)
done
echo "all tests passed"
