#!/usr/bin/env bash
# Builds Tallywise when its sources changed and runs it in this terminal, in the current
# directory (or, with --web, builds the browser page and serves it). The build's own output is
# shown only when the build fails; what the script says goes to standard error, so that a
# redirected run's standard output is the program's alone.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ./run.sh --web [PORT]: builds the browser page and serves it on 127.0.0.1 (port 8080 unless
# given) until Ctrl+C.
if [ "${1:-}" = "--web" ]; then
  port=${2:-8080}
  web="$here/build/web-release"
  echo "Building the Tallywise page in ${web#"$here/"} ..." >&2
  mkdir -p "$web"
  "$here/tools/build_web.sh" "$web" -DTW_TESTS=OFF -- tallywise >"$web/run.log" 2>&1 ||
    { cat "$web/run.log" >&2; echo "The build failed." >&2; exit 1; }
  exec node "$here/platform/web/serve_page.mjs" "$web/page" "$port"
fi
needed=(g++ make cmake pkgconf)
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
