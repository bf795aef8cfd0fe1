#!/usr/bin/env bash
# Sets up a machine, builds the main program and starts it against the sample installation, with
# the simulated interface unit on the loopback network. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PRAXIUM_BUILD_DIR:-build}
# the package check ends at once while the list and the package database are as last time
bash scripts/install-deps.sh --stamp "$build/install-deps.stamp"
# configured once; after that the build tool itself runs CMake again when a CMake file changed
if [ ! -f "$build/build.ninja" ] || [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target praxium praxium-peer praxium-regset praxium_sample

# The program's settings live in a registry folder of the build's own, so the user's are untouched.
source scripts/lib/praxium-env.sh
trap praxium_env_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The learners it makes live in a copy of the sample, so the tests' sample stays as built:
# what the build adds or changes comes over at each start, the learners' own files stay.
mkdir -p "$build/run-sample"
cp -r -u "$build/praxium-sample/." "$build/run-sample/"
# a start while another runs finds its registry folder taken: it starts no unit of its own, and
# the program hands over to the one that runs
praxium_env_start "$build" "$build/run-registry" "$build/run-sample/Praxium.config"
status=0
"$PRAXIUM_PROGRAM" "$@" || status=$?
exit "$status"
