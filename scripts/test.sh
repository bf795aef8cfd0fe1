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

# Every test alone in a process of its own, and the end-to-end runs of the program as the
# README's start command builds it.
begin "tests"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
end "tests"

# The whole suite again under the address, leak and undefined-behaviour sanitizers, with clang
# (it builds this tree in a third of gcc's time), unoptimised, the libraries in batches too (the
# plain build has compiled each file on its own). The fuzz targets come from the same tree.
asan=${PRAXIUM_ASAN_BUILD_DIR:-build-asan}
begin "sanitizer build"
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPRAXIUM_TESTS=ON -DPRAXIUM_UNITY_TESTS=ON -DPRAXIUM_SANITIZE=ON -DPRAXIUM_FUZZ=ON \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 ${PRAXIUM_CMAKE_ARGS:-} >/dev/null
cmake --build "$asan" -j "$jobs"
end "sanitizer build"

# Here each test program runs as one process with its tests shuffled (a fixed seed, so a failure
# can be run again): no test may depend on another having run before it, and the sanitizers'
# start-up is paid once a program. Any report fails the program. Then the entries that are no
# test program's tests (the end-to-end runs, the German and English locale runs) on the sanitized
# program.
begin "sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp"
find "$asan" -type f -executable \( -name '*_tests' -o -name '*_test' \) | sort |
  xargs -P "$jobs" -I{} sh -c 'bin=$(readlink -f "$1"); cd "$(dirname "$bin")" &&
    timeout 900 "$bin" --gtest_shuffle --gtest_random_seed=1 --gtest_brief=1 >"$bin.shuffled.log" 2>&1 &&
    echo "== shuffled: $1 passed" || { cat "$bin.shuffled.log"; echo "== shuffled: $1 FAILED"; exit 1; }' sh {}
ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 300 -E '[.]'
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
end "sanitizer tests"

# Fuzz targets of the sanitizer tree, a few seconds each.
if [ -f fuzz/CMakeLists.txt ]; then
  begin "fuzzing"
  bash scripts/fuzz.sh "$asan"
  end "fuzzing"
fi
