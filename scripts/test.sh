#!/usr/bin/env bash
# Sets up a machine, builds everything and runs every test. Exit status is the tests' verdict.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${PRAXIUM_BUILD_DIR:-build}
jobs=$(nproc)
# One compiler cache for every checkout: paths below the checkout are hashed relative to it,
# so a fresh clone in another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DPRAXIUM_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300

# Every test program once more as a single process with its tests in a random order (the seed is
# printed), so that no test depends on another having run before it.
while IFS= read -r bin; do
  echo "== shuffled: $bin"
  (cd "$(dirname "$bin")" && timeout 900 "$bin" --gtest_shuffle --gtest_random_seed=0 --gtest_brief=1)
done < <(find "$build" -type f -executable -name '*_tests' | sort)

# The whole suite again with the address, leak and undefined-behaviour sanitizers; any report
# fails its test. Unoptimised (with assertions on): instrumented optimised code takes about
# three times as long to compile, and the tests are quick either way.
asan=${PRAXIUM_ASAN_BUILD_DIR:-build-asan}
asan_start=$(date +%s)
cmake -S . -B "$asan" -G Ninja -DPRAXIUM_TESTS=ON -DPRAXIUM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 300
echo "sanitizer stage: $(( $(date +%s) - asan_start ))s"

# Fuzz targets, built with clang and run for a few seconds each.
if [ -f fuzz/CMakeLists.txt ]; then
  bash scripts/fuzz.sh
fi
