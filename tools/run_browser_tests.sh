#!/usr/bin/env bash
# The browser build's tests: the page in Debian's chromium, headless, driven by playwright-core
# (tests/web/browser_test.mjs) against the Linux build LINUX_TALLYWISE for the hard copy's bytes,
# then the portable unit tests built with emcc and run under node. Screenshots of each stage
# go to build/browser-test. Usage: tools/run_browser_tests.sh LINUX_TALLYWISE
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=${1:?usage: tools/run_browser_tests.sh LINUX_TALLYWISE}
build=$root/build/web
# The browser run is bounded, so that a page that never answers cannot hold up the tests: the
# test ends itself and its browser after TW_BROWSER_TEST_SECONDS, and is killed 20 s later.
export TW_BROWSER_TEST_SECONDS=${TW_BROWSER_TEST_SECONDS:-150}
browser_seconds=$((TW_BROWSER_TEST_SECONDS + 20))

needed=(chromium)
source "$root/tools/packages.sh"
# The page first, so that the browser's stage is timed on its own; then the unit tests.
"$root/tools/build_web.sh" "$build" -DTW_WERROR=ON -- tallywise
echo "The page in headless Chromium:"
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/browser_test.mjs" "$build/page" "$linux" "$root/build/browser-test"
echo "The page's build and its browser test: ${SECONDS} s"

"$root/tools/build_web.sh" "$build"
echo "Unit tests of the browser build, under node:"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
