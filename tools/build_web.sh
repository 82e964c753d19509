#!/usr/bin/env bash
# Builds the browser page with emscripten: the program as tallywise.js and tallywise.wasm beside
# index.html, its script and xterm.js, in BUILD/page. Installs what it misses: Debian's
# emscripten (root only, as tools/packages.sh does) and the page's npm packages, exactly as the
# lock file pins them. Usage: tools/build_web.sh BUILD [CMAKE_OPTION...] [-- TARGET...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: tools/build_web.sh BUILD [CMAKE_OPTION...] [-- TARGET...]}
shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
[ $# -gt 0 ] && shift
targets=()
for target in "$@"; do targets+=(--target "$target"); done

needed=(emscripten nodejs googletest)
# Node's own package may bring npm with it; Debian's needs the npm package beside it.
command -v npm >/dev/null 2>&1 || needed+=(npm)
source "$root/tools/packages.sh"
# Debian's emscripten finds its JavaScript modules (acorn) there with a newer Node.
export NODE_PATH=/usr/share/nodejs

web=$root/platform/web
# npm ci again whenever the lock file is newer than what it installed.
if [ ! -f "$web/node_modules/.package-lock.json" ] ||
  [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  echo "Installing the page's npm packages (npm ci)" >&2
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >&2)
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -DTW_HOST=web -DCMAKE_BUILD_TYPE=Release -DTW_BENCH=OFF \
    "${options[@]}" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
