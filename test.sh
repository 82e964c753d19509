#!/usr/bin/env bash
# Builds Tallywise with its tests and runs every test: unit and end-to-end tests under ctest
# (the fault table once more on one core), a release build of everything that must give no
# compiler warning, the check of the installed Debian package, the run script, the pictures of
# real terminals under an X server, the browser build's tests, the whole suite again with
# sanitizers, then each fuzz target for a short, bounded time. Every step runs even when an earlier one failed; the last line
# counts what ran, "N passed, N failed" (and ", N skipped" where any were), and the exit status
# is 1 when anything failed.
#
# A step is one `step NAME COMMAND...` line below. A command that runs several tests adds its
# own counts with `count_tests PASSED FAILED [SKIPPED]`, `count_ctest JUNIT_FILE` or
# `counted_ctest JUNIT_FILE ctest ...` (from tools/test_counts.sh, which a script may source;
# they write to the file named by $TW_TEST_COUNTS); a command that adds none counts as one
# test, passed or failed by its exit status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
needed=(g++ make cmake pkgconf libncurses-dev libgtest-dev libgmock-dev libvterm-dev clang
        libclang-rt-14-dev util-linux tmux dpkg-dev man-db groff-base bsdextrautils locales
        ncurses-term lintian)
source "$here/tools/packages.sh"
source "$here/tools/test_counts.sh"
# The print spooler for the spooler tests, and a PDF printer with the tools that read its
# pages where the package is to be had, without what they recommend (drivers, discovery, fonts).
spooler=(cups poppler-utils)
if apt-cache show printer-driver-cups-pdf >/dev/null 2>&1; then
  spooler+=(printer-driver-cups-pdf)
fi
if [ "$(id -u)" -eq 0 ] && ! packages_installed "${spooler[@]}"; then
  echo "Installing: ${spooler[*]}"
  apt_get update -qq &&
    apt_get install -y -qq --no-install-recommends "${spooler[@]}" >/dev/null ||
    { echo "apt-get install failed" >&2; exit 1; }
fi
jobs=$(nproc)

passed=0
failed=0
skipped=0
counts=$(mktemp)
# The closing line, also when the script stops early: a stop that no step counted is a failure.
finish() {
  local status=$? line
  rm -f "$counts"
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  line="$passed passed, $failed failed"
  if [ "$skipped" -gt 0 ]; then line+=", $skipped skipped"; fi
  echo "$line"
  if [ "$failed" -gt 0 ]; then exit 1; fi
}
trap finish EXIT

# Runs one step and adds what it counted, or itself as one test.
step() {
  local name=$1 status=0 step_passed=0 step_failed=0 step_skipped=0 kind number
  shift
  echo "== $name"
  : >"$counts"
  TW_TEST_COUNTS=$counts "$@" || status=$?
  while read -r kind number; do
    case $kind in
      passed) step_passed=$((step_passed + number)) ;;
      failed) step_failed=$((step_failed + number)) ;;
      skipped) step_skipped=$((step_skipped + number)) ;;
    esac
  done <"$counts"
  if [ ! -s "$counts" ]; then
    if [ "$status" -eq 0 ]; then step_passed=1; else step_failed=1; fi
  elif [ "$status" -ne 0 ] && [ "$step_failed" -eq 0 ]; then
    step_failed=1  # it failed in a way its own counts do not show
  fi
  passed=$((passed + step_passed))
  failed=$((failed + step_failed))
  skipped=$((skipped + step_skipped))
  if [ "$status" -ne 0 ]; then echo "== $name: failed (status $status)"; fi
}

# The unit and end-to-end tests on a Debug build; a skipped test says why.
# (A function run by `step` runs without errexit, so each command's failure is returned.)
ctest_tests() {
  local build=$here/build/test status=0
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTW_BENCH=OFF -DTW_WERROR=ON \
    >/dev/null || return
  cmake --build "$build" -j"$jobs" || return
  counted_ctest "$build/Testing/results.xml" \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
  awk '/: Skipped$/ { getline reason; next_reason = reason; next }
       /^\[  SKIPPED \] [^ ]+ \(/ && next_reason != "" {
         print "Skipped " $4 ": " next_reason; next_reason = "" }' \
    "$build/Testing/Temporary/LastTest.log"
  return "$status"
}

# Everything a packager or contributor builds by default in a release configuration, tests
# and benchmarks included, with warnings as errors.
release_build() {
  local build=$here/build/warnings
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTW_WERROR=ON >/dev/null || return
  cmake --build "$build" -j"$jobs"
}

# The fault table once more with everything on one core, where a race between the program and a
# signal or a child shows, rather than on a user's machine.
faults_on_one_core() {
  counted_ctest "$here/build/test/Testing/one-core.xml" \
    taskset -c 0 ctest --test-dir "$here/build/test" --output-on-failure -j4 -R '^Faults/'
}

step "unit and end-to-end tests" ctest_tests
step "the fault table on one core" faults_on_one_core
step "release build with tests and benchmarks, no warnings" release_build
step "Debian package" "$here/tools/check_package.sh"
step "run script" "$here/tools/check_run_script.sh"
step "real terminals" "$here/tools/screenshots.sh" "$here/build/test/tallywise"
step "browser build" "$here/tools/run_browser_tests.sh" "$here/build/test/tallywise"
step "sanitized tests" "$here/tools/run_sanitized_tests.sh"
step "fuzz targets" "$here/tools/run_fuzz.sh"
