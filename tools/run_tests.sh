#!/usr/bin/env bash
# Builds and runs every test: an optimised build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, a build with
# ThreadSanitizer of the test programs that run threads (the engine, the
# plug-in and its instances, the document model, the signal, MIDI and
# sample modules, the platform layer), the fuzz targets (60 seconds each), and the 32-bit
# Windows build with its tests under wine (tools/run_windows_tests.sh).
# Exits non-zero on any failure. WQ_JOBS sets the number of build and test
# jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/jobs.sh
fuzz_seconds=${WQ_FUZZ_SECONDS:-60}

bash tools/setup.sh

echo "== optimised build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DWQ_TESTS=ON -DWQ_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DWQ_SANITIZE=ON -DWQ_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
# The leak checker of GCC 12 can crash walking the dynamic thread-local
# blocks of a plug-in copy that the test host has unloaded (a stale entry of
# the unloaded object), depending on memory layout; it skips thread-local
# roots instead (thread-local objects are destroyed before it runs).
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=use_tls=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs")

echo "== thread sanitizer build"
tsan_tests=(engine_tests plugin_tests docmodel_tests dsp_tests midi_tests sample_tests platform_tests)
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWQ_TSAN=ON -DWQ_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target "${tsan_tests[@]}"
# Each program runs whole, in one process, so that its tests share the
# process-wide state as a host's instances do.
# The runtime of GCC 12 cannot place its shadow memory on kernels that
# randomise mappings with more than 28 bits: the programs run without
# address randomisation.
# Reports go to files of their own: a test that captures standard error
# would swallow them.
rm -f build/tsan/tests/tsan-report.*
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp log_path=$root/build/tsan/tests/tsan-report"
norandom=()
command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null && norandom=(setarch "$(uname -m)" -R)
pids=()
for t in "${tsan_tests[@]}"; do
  (cd build/tsan && "${norandom[@]}" "tests/$t" --gtest_brief=1 >"tests/$t.tsan.log" 2>&1) &
  pids+=($!)
done
failed=0
for i in "${!tsan_tests[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${tsan_tests[$i]} failed under ThreadSanitizer:"
    tail -n 60 "build/tsan/tests/${tsan_tests[$i]}.tsan.log"
    for report in build/tsan/tests/tsan-report.*; do [ -f "$report" ] && head -n 80 "$report"; done
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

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
bash tools/run_windows_tests.sh
echo "all tests passed"
