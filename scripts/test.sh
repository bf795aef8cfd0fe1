#!/usr/bin/env bash
# Sets up a machine, builds everything and runs every test. Exit status is the tests' verdict.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# One compiler cache for every checkout: paths below the checkout are hashed relative to it,
# so a fresh clone in another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1

# Each stage's time goes to the summary at the end, so a growing stage is seen early.
summary=()
stage_start=0
begin() { stage_start=$(date +%s); echo "== $1"; }
end() { local t=$(( $(date +%s) - stage_start )); summary+=("$(printf '%-22s %5ds' "$1" "$t")"); }
report() { echo "== stage times on $jobs cores"; printf '%s\n' "${summary[@]}"; }
trap report EXIT

# The test programs compile their sources in batches: the test framework's headers cost more to
# read than most tests do to compile. The program and its libraries compile file by file.
build=${PRAXIUM_BUILD_DIR:-build}
begin "build"
cmake -S . -B "$build" -G Ninja -DPRAXIUM_TESTS=ON -DPRAXIUM_UNITY_TESTS=ON ${PRAXIUM_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$jobs"
end "build"

# The test programs' own tests run below, shuffled in one process each and again one by one
# under the sanitizers; here only what runs the program as the README's start command builds it
# (the end-to-end runs) and the other entries that are no test program's tests.
begin "tests"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 -E '[.]'
end "tests"

# Every test program once more as a single process with its tests in another order (a fixed seed,
# so a failure can be run again), so that no test depends on another having run before it.
begin "shuffled tests"
find "$build" -type f -executable \( -name '*_tests' -o -name '*_test' \) | sort |
  xargs -P 1 -I{} sh -c 'bin=$(readlink -f "$1"); cd "$(dirname "$bin")" &&
    timeout 900 "$bin" --gtest_shuffle --gtest_random_seed=1 --gtest_brief=1 >"$bin.shuffled.log" 2>&1 &&
    echo "== shuffled: $1 passed" || { cat "$bin.shuffled.log"; echo "== shuffled: $1 FAILED"; exit 1; }' sh {}
end "shuffled tests"

# The whole suite again with the address, leak and undefined-behaviour sanitizers; any report
# fails its test. Unoptimised (with assertions on): instrumented optimised code takes about
# three times as long to compile, and the tests are quick either way.
asan=${PRAXIUM_ASAN_BUILD_DIR:-build-asan}
begin "sanitizer build"
cmake -S . -B "$asan" -G Ninja -DPRAXIUM_TESTS=ON -DPRAXIUM_UNITY_TESTS=ON -DPRAXIUM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  ${PRAXIUM_CMAKE_ARGS:-} >/dev/null
cmake --build "$asan" -j "$jobs"
end "sanitizer build"

begin "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 300
end "sanitizer tests"

# Fuzz targets, built with clang and run for a few seconds each.
if [ -f fuzz/CMakeLists.txt ]; then
  begin "fuzzing"
  bash scripts/fuzz.sh
  end "fuzzing"
fi
