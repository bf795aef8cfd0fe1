#!/usr/bin/env bash
# Sets up a machine, builds everything and runs every test. Exit status is the tests' verdict.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=${PRAXIUM_BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DPRAXIUM_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300

# Fuzz targets, built with clang and run for a few seconds each.
if [ -f fuzz/CMakeLists.txt ]; then
  bash scripts/fuzz.sh
fi
