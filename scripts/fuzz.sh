#!/usr/bin/env bash
# Runs every fuzz target for a few seconds from its seed corpus. A crash, a hang or a sanitizer
# report fails the script.
#
#   fuzz.sh            builds the targets with clang, optimised, in build-fuzz/ (or
#                      $PRAXIUM_FUZZ_BUILD_DIR), then runs them
#   fuzz.sh BUILD_DIR  runs the targets of a tree already built with -DPRAXIUM_FUZZ=ON (the test
#                      run's sanitizer tree)
#
# FUZZ_SECONDS (5) is each target's time. FUZZ_SEED (1) fixes the mutations, so a run that passed
# here passes on a slower machine too, which only tries a shorter prefix of the same inputs; give
# FUZZ_SEED=0 (a fresh seed each run) and longer times to look for new faults. FUZZ_TARGETS
# (names without "fuzz_", blank-separated) runs only those; FUZZ_JOBS targets run at a time.
#
# A target's folder may hold `max_len`, the longest input in bytes (libFuzzer's own default is
# 4 KB, too short for deep or huge inputs), and `seeds.sh`, which writes generated seeds (inputs
# too large to keep in the repository) into the folder it is given.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-5}
seed=${FUZZ_SEED:-1}
jobs=${FUZZ_JOBS:-$(nproc)}

targets=()
for dir in fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] || continue
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("fuzz_$name")
done
[ ${#targets[@]} -eq 0 ] && exit 0

if [ $# -ge 1 ]; then
  build=$1
  grep -q '^PRAXIUM_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null ||
    { echo "fuzz: $build is not a tree built with -DPRAXIUM_FUZZ=ON" >&2; exit 2; }
else
  build=${PRAXIUM_FUZZ_BUILD_DIR:-build-fuzz}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPRAXIUM_SANITIZE=ON -DPRAXIUM_FUZZ=ON -DPRAXIUM_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
fi

# One target per core at a time; each runs on a copy of its seeds, so a run never writes into
# the repository.
run_one() {
  local t=$1 name=${1#fuzz_} bin work
  bin=$(find "$build/fuzz/$name" -maxdepth 1 -type f -name "$t" | head -n 1)
  [ -n "$bin" ] || { echo "== $t is not built in $build"; return 1; }
  work=$(mktemp -d)
  [ -d "fuzz/$name/corpus" ] && cp -r "fuzz/$name/corpus/." "$work/"
  [ -f "fuzz/$name/seeds.sh" ] && bash "fuzz/$name/seeds.sh" "$work"
  local limits=()
  [ -f "fuzz/$name/max_len" ] && limits+=(-max_len="$(cat "fuzz/$name/max_len")")
  # a single input that runs for more than 10 seconds counts as a hang
  # a failing input goes to the build folder, never into the checkout
  mkdir -p "$build/artifacts"
  local started=$SECONDS
  if "$bin" -seed="$seed" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${limits[@]}" \
      -artifact_prefix="$build/artifacts/$name-" "$work" 2>"$work.log"; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work.log" | tail -n 1)
    echo "== $t ran $((SECONDS - started))s clean, ${runs:-?} runs${limits:+ (${limits[*]})}"
    rm -rf "$work" "$work.log"
    return 0
  fi
  echo "== $t failed:"
  tail -n 60 "$work.log"
  rm -rf "$work" "$work.log"
  return 1
}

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
