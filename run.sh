#!/usr/bin/env bash
# Builds Tallywise when its sources changed and runs it in this terminal, in the current
# directory. The build's own output is shown only when the build fails; what the script says
# goes to standard error, so that a redirected run's standard output is the program's alone.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
needed=(g++ make cmake pkgconf libncurses-dev)
source "$here/tools/packages.sh"
build="$here/build/release"
stamp="$build/run.stamp"  # touched after each good build, to tell whether sources changed since

# Nothing in the tree newer than the last good build: the program starts at once. Otherwise
# the build is announced in one line and its output shown only if it fails.
if [ -f "$stamp" ] && [ -x "$build/tallywise" ] && [ -x "$build/tallywise-command" ] &&
   [ -z "$(find "$here" \( -path "$here/build" -o -path "$here/.git" \) -prune -o -type f \
           -newer "$stamp" -print -quit)" ]; then
  exec "$build/tallywise" "$@"
fi
echo "Building Tallywise in ${build#"$here/"} ..." >&2
log="$build/run.log"
mkdir -p "$build"
{
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=OFF -DTW_BENCH=OFF
  cmake --build "$build" -j"$(nproc)" --target tallywise tallywise-command
} >"$log" 2>&1 || { cat "$log" >&2; echo "The build failed." >&2; exit 1; }
touch "$stamp"
exec "$build/tallywise" "$@"
