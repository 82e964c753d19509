#!/usr/bin/env bash
# Builds Tallywise with its tests and runs every test: unit and end-to-end tests under ctest,
# the check of the installed Debian package, the pictures of real terminals under an X server,
# the browser build's tests, then each fuzz target for a short, bounded time.
# Compiler warnings fail the test and fuzz builds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
needed=(g++ make cmake pkgconf libncurses-dev libgtest-dev libgmock-dev libvterm-dev clang
        libclang-rt-14-dev util-linux tmux dpkg-dev man-db groff-base bsdextrautils locales
        ncurses-term)
source "$here/tools/packages.sh"
# The print spooler for the spooler test, without what it recommends (drivers, discovery, fonts).
spooler=(cups)
if [ "$(id -u)" -eq 0 ] &&
  ! dpkg-query -W -f='${Status}' "${spooler[@]}" 2>/dev/null | grep -q 'install ok installed'; then
  echo "Installing: ${spooler[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${spooler[@]}" >/dev/null || { echo "apt-get install failed" >&2; exit 1; }
fi
jobs=$(nproc)

cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=Debug -DTW_BENCH=OFF -DTW_WERROR=ON \
  >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j"$jobs"
# The fault table once more with everything on one core, where a race between the program and a
# signal or a child shows, rather than on a user's machine.
taskset -c 0 ctest --test-dir "$here/build/test" --output-on-failure -j4 -R '^Faults/'
# A skipped test says why.
awk '/: Skipped$/ { getline reason; next_reason = reason; next }
     /^\[  SKIPPED \] [^ ]+ \(/ && next_reason != "" { print "Skipped " $4 ": " next_reason; next_reason = "" }' \
  "$here/build/test/Testing/Temporary/LastTest.log"

"$here/tools/check_package.sh"

"$here/tools/screenshots.sh" "$here/build/test/tallywise"

# The browser host: its unit tests under node and the page in headless Chromium, against the
# Linux build's hard copy.
"$here/tools/run_browser_tests.sh" "$here/build/test/tallywise"

"$here/tools/run_sanitized_tests.sh"

"$here/tools/run_fuzz.sh"
echo "All tests passed."
