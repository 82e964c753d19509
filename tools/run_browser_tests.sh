#!/usr/bin/env bash
# The browser build's tests: the portable unit tests built with emcc and run under node, then the
# page in Debian's chromium, headless, driven by playwright-core (tests/web/browser_test.mjs),
# against the Linux build LINUX_TALLYWISE for the hard copy's bytes. Screenshots of each stage
# go to build/browser-test. Usage: tools/run_browser_tests.sh LINUX_TALLYWISE
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=${1:?usage: tools/run_browser_tests.sh LINUX_TALLYWISE}
build=$root/build/web
# The browser run is bounded, so that a page that never answers cannot hold up the tests.
browser_seconds=${TW_BROWSER_SECONDS:-170}

needed=(chromium)
source "$root/tools/packages.sh"
"$root/tools/build_web.sh" "$build" -DTW_WERROR=ON

echo "Unit tests of the browser build, under node:"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

echo "The page in headless Chromium:"
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/browser_test.mjs" "$build/page" "$linux" "$root/build/browser-test"
