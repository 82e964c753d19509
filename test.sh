#!/usr/bin/env bash
# Builds Tallywise with its tests and runs every test: unit and end-to-end tests under ctest,
# then each fuzz target for a short, bounded time.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
needed=(g++ make cmake pkgconf libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev
        libvterm-dev clang libclang-rt-14-dev util-linux tmux)
source "$here/tools/packages.sh"
jobs=$(nproc)

cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j"$jobs"
"$here/tools/run_sanitized_tests.sh"

# Fuzz targets: built with clang and the sanitizers, each run for a few seconds.
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build/fuzz" -DTW_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for source in "$here"/tests/fuzz/fuzz_*.cpp; do targets+=(--target "$(basename "$source" .cpp)"); done
cmake --build "$here/build/fuzz" -j"$jobs" "${targets[@]}"
seconds=${TW_FUZZ_SECONDS:-20}
for target in "$here"/build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  echo "Fuzzing $(basename "$target") for ${seconds}s"
  corpus=$(mktemp -d)
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>"$corpus.log" ||
    { tail -50 "$corpus.log"; exit 1; }
  rm -rf "$corpus" "$corpus.log"
done
echo "All tests passed."
