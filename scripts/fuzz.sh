#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each for a few seconds from its seed corpus.
# A crash or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PRAXIUM_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-5}
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DPRAXIUM_FUZZ=ON -DPRAXIUM_TESTS=OFF >/dev/null

targets=()
for dir in fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] && targets+=("fuzz_$name")
done
[ ${#targets[@]} -eq 0 ] && exit 0
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"

for t in "${targets[@]}"; do
  name=${t#fuzz_}
  bin=$(find "$build/fuzz/$name" -maxdepth 1 -type f -name "$t" | head -n 1)
  work=$(mktemp -d)
  # a copy, so the run never writes into the repository's seeds
  [ -d "fuzz/$name/corpus" ] && cp -r "fuzz/$name/corpus/." "$work/"
  echo "== $t for ${seconds}s"
  # a single input that runs for more than 10 seconds counts as a hang
  "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=0 "$work" 2>"$work.log" || { tail -n 60 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzz: ${#targets[@]} target(s) ran clean"
