#!/usr/bin/env bash
# The browser build's tests: the page in Debian's chromium, headless, driven by playwright-core
# (tests/web/browser_test.mjs) against the Linux build LINUX_TALLYWISE for the hard copy's bytes,
# then the portable unit tests built with emcc and run under node. Screenshots of each stage
# go to build/browser-test.
#
# Usage: tools/run_browser_tests.sh [build | test LINUX_TALLYWISE | LINUX_TALLYWISE]: `build`
# only builds the page and the unit tests, `test` only runs them; with the program alone it does
# both.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage="usage: tools/run_browser_tests.sh [build | test LINUX_TALLYWISE | LINUX_TALLYWISE]"
mode=all
case ${1:-} in
  build | test) mode=$1; shift ;;
  "") echo "$usage" >&2; exit 2 ;;
esac
build=$root/build/web
# The browser run is bounded, so that a page that never answers cannot hold up the tests: the
# test ends itself and its browser after TW_BROWSER_TEST_SECONDS, and is killed 20 s later.
export TW_BROWSER_TEST_SECONDS=${TW_BROWSER_TEST_SECONDS:-150}
browser_seconds=$((TW_BROWSER_TEST_SECONDS + 20))

if [ "$mode" != test ]; then
  "$root/tools/build_web.sh" "$build" -DTW_WERROR=ON
fi
[ "$mode" != build ] || exit 0
linux=${1:?$usage}

needed=(chromium)
source "$root/tools/packages.sh"
echo "The page in headless Chromium:"
started=$SECONDS
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/browser_test.mjs" "$build/page" "$linux" "$root/build/browser-test"
echo "The page's browser test: $((SECONDS - started)) s"

echo "Unit tests of the browser build, under node:"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
