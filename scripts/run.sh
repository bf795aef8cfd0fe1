#!/usr/bin/env bash
# Sets up a machine, builds the main program and starts it on its built-in defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PRAXIUM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target praxium
exec "$build/bin/praxium" "$@"
