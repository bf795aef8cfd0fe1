#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour sanitizers) in a
# build folder of their own and runs each for a few seconds on a scratch copy of its seed corpus.
# Exits non-zero when a target crashes, leaks or trips a sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${PRAXIUM_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${PRAXIUM_FUZZ_SECONDS:-5}
jobs=${PRAXIUM_JOBS:-$(nproc)}
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPRAXIUM_FUZZ=ON -DPRAXIUM_TESTS=OFF \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$jobs" --target praxium_fuzz_targets

mkdir -p "$build/fuzz-work" "$build/fuzz-artifacts"
failed=0
while read -r name corpus; do
  [ -n "$name" ] || continue
  work="$build/fuzz-work/$name"
  log="$build/fuzz-work/$name.log"
  rm -rf "$work"
  mkdir -p "$work"
  echo "fuzzing $name for ${seconds}s"
  # new inputs go into the scratch folder (the first one); the seeds are only read
  if ! "$build/fuzz-bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "$corpus" >"$log" 2>&1; then
    echo "fuzz target $name failed; its log ends:"
    tail -n 60 "$log"
    failed=1
  fi
done <"$build/fuzz-targets.txt"
exit $failed
