#!/usr/bin/env bash
# Builds Tallywise and runs it in this terminal, in the current directory.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
needed=(g++ make cmake pkgconf libncurses-dev)
source "$here/tools/packages.sh"
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=OFF -DTW_BENCH=OFF >/dev/null
cmake --build "$here/build/release" -j"$(nproc)" --target tallywise tallywise-command >/dev/null
exec "$here/build/release/tallywise"
