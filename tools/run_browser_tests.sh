#!/usr/bin/env bash
# The browser build's tests: the page's server (tests/web/serve_page_test.mjs), then side by side
# the page in Debian's chromium, headless, driven by playwright-core (tests/web/browser_test.mjs,
# the program's screens and hard copy against the Linux build LINUX_TALLYWISE, and
# tests/web/page_test.mjs, the page around it), the core of it in Debian's firefox-esr through
# puppeteer-core (tests/web/firefox_test.mjs) and Lighthouse's accessibility and best practices
# (tests/web/lighthouse_test.mjs); then the portable unit tests built with emcc and run under
# node. Screenshots of each stage go to build/browser-test and build/page-test.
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

needed=(chromium firefox-esr poppler-utils)
source "$root/tools/packages.sh"
echo "The page's files:"
node "$root/platform/web/page_sizes.mjs" "$build/page"
echo "The page's server:"
node --test "$root/tests/web/serve_page_test.mjs"
# The four browser tests side by side, each its own server and browser; their output in turn.
started=$SECONDS
logs=$root/build
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/page_test.mjs" "$build/page" "$linux" "$root/build/page-test" \
  >"$logs/page-test.log" 2>&1 &
page_test=$!
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/firefox_test.mjs" "$build/page" "$linux" >"$logs/firefox-test.log" 2>&1 &
firefox_test=$!
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/lighthouse_test.mjs" "$build/page" >"$logs/lighthouse-test.log" 2>&1 &
lighthouse_test=$!
status=0
echo "The page in headless Chromium:"
timeout --kill-after=10 "$browser_seconds" \
  node "$root/tests/web/browser_test.mjs" "$build/page" "$linux" "$root/build/browser-test" ||
  status=$?
wait "$page_test" || status=$?
cat "$logs/page-test.log"
echo "The page in headless Firefox ESR:"
wait "$firefox_test" || status=$?
cat "$logs/firefox-test.log"
echo "The page in Lighthouse (mobile):"
wait "$lighthouse_test" || status=$?
cat "$logs/lighthouse-test.log"
echo "The page's browser tests: $((SECONDS - started)) s"
[ "$status" -eq 0 ] || exit "$status"

echo "Unit tests of the browser build, under node:"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
