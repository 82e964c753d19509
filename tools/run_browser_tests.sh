#!/usr/bin/env bash
# The browser build's tests: the page's server (tests/web/serve_page_test.mjs), the page in
# Debian's chromium, headless, driven by playwright-core (tests/web/browser_test.mjs, the
# program's screens and hard copy against the Linux build LINUX_TALLYWISE, and
# tests/web/page_test.mjs, the page around it; tests/web/firefox_test.mjs, the core of it in
# Debian's firefox-esr through puppeteer-core; tests/web/lighthouse_test.mjs, Lighthouse's
# accessibility and best practices), then the portable unit tests built with emcc and
# run under node. Screenshots of each stage go to build/browser-test and build/page-test.
# Usage: tools/run_browser_tests.sh LINUX_TALLYWISE
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=${1:?usage: tools/run_browser_tests.sh LINUX_TALLYWISE}
build=$root/build/web
# The browser run is bounded, so that a page that never answers cannot hold up the tests: the
# test ends itself and its browser after TW_BROWSER_TEST_SECONDS, and is killed 20 s later.
export TW_BROWSER_TEST_SECONDS=${TW_BROWSER_TEST_SECONDS:-150}
browser_seconds=$((TW_BROWSER_TEST_SECONDS + 20))

needed=(chromium firefox-esr poppler-utils)
source "$root/tools/packages.sh"
# The page first, so that the browser's stage is timed on its own; then the unit tests.
"$root/tools/build_web.sh" "$build" -DTW_WERROR=ON -- tallywise
echo "The page's files:"
node "$root/platform/web/page_sizes.mjs" "$build/page"
echo "The page's server:"
node --test "$root/tests/web/serve_page_test.mjs"
# The four browser tests side by side, each its own server and browser; their output in turn.
echo "The page in headless Chromium:"
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/page_test.mjs" "$build/page" "$linux" "$root/build/page-test" \
  >"$root/build/page-test.log" 2>&1 &
page_test=$!
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/firefox_test.mjs" "$build/page" "$linux" >"$root/build/firefox-test.log" 2>&1 &
firefox_test=$!
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/lighthouse_test.mjs" "$build/page" >"$root/build/lighthouse-test.log" 2>&1 &
lighthouse_test=$!
status=0
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/browser_test.mjs" "$build/page" "$linux" "$root/build/browser-test" ||
  status=$?
wait "$page_test" || status=$?
cat "$root/build/page-test.log"
echo "The page in headless Firefox ESR:"
wait "$firefox_test" || status=$?
cat "$root/build/firefox-test.log"
echo "The page in Lighthouse (mobile):"
wait "$lighthouse_test" || status=$?
cat "$root/build/lighthouse-test.log"
echo "The page's build and its browser tests: ${SECONDS} s"
[ "$status" -eq 0 ] || exit "$status"

"$root/tools/build_web.sh" "$build"
echo "Unit tests of the browser build, under node:"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
