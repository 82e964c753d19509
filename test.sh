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

"$here/tools/run_fuzz.sh"
echo "All tests passed."
