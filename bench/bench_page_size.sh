#!/usr/bin/env bash
# The browser page's size, in bytes and gzip -9, file by file: its release build, as
# `./run.sh --web` serves it (build/web-release/page; built here when it is missing or old).
set -euo pipefail
root="@CMAKE_SOURCE_DIR@"
web=$root/build/web-release
"$root/tools/build_web.sh" "$web" -DTW_TESTS=OFF -- tallywise >"$web.log" 2>&1 ||
  { cat "$web.log"; exit 1; }
printf '%-22s %10s %10s\n' file bytes "gzip -9"
total=0
total_gzip=0
for file in tallywise.wasm tallywise.js xterm.js xterm.css index.html tallywise-page.js \
            tallywise-page.css; do
  bytes=$(stat -c %s "$web/page/$file")
  gzipped=$(gzip -9 -c "$web/page/$file" | wc -c)
  total=$((total + bytes))
  total_gzip=$((total_gzip + gzipped))
  printf '%-22s %10d %10d\n' "$file" "$bytes" "$gzipped"
done
printf '%-22s %10d %10d\n' "the page in all" "$total" "$total_gzip"
