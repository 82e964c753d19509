#!/usr/bin/env bash
# The browser page's figures: its files' sizes as served (bytes, gzip -9, brotli) and, through
# bench_page.mjs, a 1 MiB paste's time against a 64 KiB one and Lighthouse's performance score.
# The page is its release build, as `./run.sh --web` serves it (build/web-release/page; built
# here when it is missing or old).
set -euo pipefail
root="@CMAKE_SOURCE_DIR@"
web=$root/build/web-release
"$root/tools/build_web.sh" "$web" -DTW_TESTS=OFF -- tallywise >"$web.log" 2>&1 ||
  { cat "$web.log"; exit 1; }
node "$root/platform/web/page_sizes.mjs" "$web/page"
node "$root/bench/bench_page.mjs" "$web/page"
