#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/fuzz_*.cpp) with clang, ASan and UBSan in one build,
# then for each target: runs it over its kept corpus in tests/fuzz/corpus/TARGET (a crash there
# fails at once), and fuzzes it for TW_FUZZ_SECONDS (default 20) from a scratch copy of that
# corpus, so the kept corpus never grows in the tree. Targets run side by side, as many at a time
# as there are cores. A crash leaves its input in build/fuzz/crashes; it belongs in the corpus,
# together with its fix. Under test.sh each target counts as one test.
#
# Usage: tools/run_fuzz.sh [build | run]: `build` only builds the targets, `run` only runs them;
# without either it does both.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/test_counts.sh"
build=$root/build/fuzz
jobs=$(nproc)
seconds=${TW_FUZZ_SECONDS:-20}
mode=all
case ${1:-} in
  build | run) mode=$1 ;;
  "") ;;
  *) echo "usage: tools/run_fuzz.sh [build | run]" >&2; exit 2 ;;
esac

names=()
targets=()
for source in "$root"/tests/fuzz/fuzz_*.cpp; do
  names+=("$(basename "$source" .cpp)")
  targets+=(--target "${names[-1]}")
done
if [ "$mode" != run ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTW_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_WERROR=ON >/dev/null
  cmake --build "$build" -j"$jobs" "${targets[@]}"
fi
[ "$mode" != build ] || exit 0

crashes=$build/crashes
work=$build/work
rm -rf "$work"
mkdir -p "$crashes" "$work"
# A report of undefined behaviour ends the run like a crash; an input that takes more than ten
# seconds is a hang.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="detect_leaks=1"
options=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

# Replays the kept corpus of one target, then fuzzes a copy of it; the figures go to its log.
fuzzTarget() {
  local name=$1 binary=$build/tests/fuzz/$1
  local kept=$root/tests/fuzz/corpus/$name scratch=$work/$name log=$work/$name.log
  mkdir -p "$scratch"
  if [ -d "$kept" ]; then
    cp -r "$kept/." "$scratch/"
    "$binary" "${options[@]}" -runs=0 -artifact_prefix="$crashes/$name-" "$kept" >"$log" 2>&1 ||
      { echo "$name: an input of the kept corpus fails"; return 1; }
  fi
  "$binary" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$crashes/$name-" \
    "$scratch" >"$log" 2>&1 || { echo "$name: fuzzing found a crash"; return 1; }
}

failed=0
for name in "${names[@]}"; do
  # No more targets at once than cores.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "Fuzzing $name: its corpus, then ${seconds}s"
  { fuzzTarget "$name" && echo 0 || echo 1; } >"$work/$name.status" &
done
wait
for name in "${names[@]}"; do
  if [ "$(cat "$work/$name.status")" != 0 ]; then
    failed=$((failed + 1))
    tail -60 "$work/$name.log"
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -1)
  echo "$name: ${executions:-?} executions"
done
count_tests $((${#names[@]} - failed)) "$failed"
if [ "$failed" -ne 0 ]; then
  echo "Fuzzing failed; the inputs are in $crashes" >&2
  exit 1
fi
echo "Fuzz targets passed."
