#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each for a few seconds from its seed corpus.
# A crash, a hang or a sanitizer report fails the script.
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

# One target per core at a time; each runs on a copy of its seeds, so a run never writes into
# the repository.
run_one() {
  local t=$1 name=${1#fuzz_} bin work
  bin=$(find "$build/fuzz/$name" -maxdepth 1 -type f -name "$t" | head -n 1)
  work=$(mktemp -d)
  [ -d "fuzz/$name/corpus" ] && cp -r "fuzz/$name/corpus/." "$work/"
  # a single input that runs for more than 10 seconds counts as a hang
  # a failing input goes to the build folder, never into the checkout
  mkdir -p "$build/artifacts"
  if "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=0 \
      -artifact_prefix="$build/artifacts/$name-" "$work" 2>"$work.log"; then
    echo "== $t ran ${seconds}s clean"
    rm -rf "$work" "$work.log"
    return 0
  fi
  echo "== $t failed:"
  tail -n 60 "$work.log"
  rm -rf "$work" "$work.log"
  return 1
}

jobs=${FUZZ_JOBS:-$(nproc)}
failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzz: ${#targets[@]} target(s) ran clean"
