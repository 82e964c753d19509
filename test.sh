#!/usr/bin/env bash
# Builds Tallywise with its tests and runs every test: the unit and end-to-end tests under ctest
# on a release build that must give no compiler warning (the fault table once more on one core),
# the check of the installed Debian package, the run script, the pictures of real terminals
# under an X server, the browser build's tests, the whole suite again with sanitizers, then each
# fuzz target for a short, bounded time. Every step runs even when an earlier one failed; the
# last line counts what ran, "N passed, N failed" (and ", N skipped" where any were), and the
# exit status is 1 when anything failed.
#
# Each tree is built once, and the steps run side by side as soon as what they wait for has
# ended (tools/test_steps.sh): what is printed is one line a step as it ends, the end of the log
# of a step that failed and the tests skipped; each step's whole output is kept in
# build/logs/STEP.log.
#
# A step is one `step ID TITLE LANE AFTER COMMAND...` line below. LANE is `foreground` for a
# step whose tests have deadlines or watch signals and terminals (these run one at a time) and
# `background` for one that only takes the processor; AFTER names the steps it waits for. A
# command that runs several tests adds its own counts with `count_tests PASSED FAILED
# [SKIPPED]`, `count_ctest JUNIT_FILE` or `counted_ctest JUNIT_FILE ctest ...` (from
# tools/test_counts.sh, which a script may source; they write to the file named by
# $TW_TEST_COUNTS); a command that adds none counts as one test, passed or failed by its exit
# status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
needed=(g++ make cmake pkgconf libncurses-dev libgtest-dev libgmock-dev libvterm-dev clang
        libclang-rt-14-dev util-linux tmux dpkg-dev man-db groff-base bsdextrautils locales
        ncurses-term lintian)
source "$here/tools/packages.sh"
source "$here/tools/test_counts.sh"
source "$here/tools/test_steps.sh"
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
exec </dev/null
export here
export jobs=$(nproc)
# The release tree that the tests, the package, the pictures and the page's hard copy use; it is
# also the tree ./run.sh builds the program in, so that the run script's check finds it built.
export tree=$here/build/release
# The tests that wait out a real bound of many seconds (a printer that takes nothing for the
# whole stall bound): they run once, in the release tree, beside the other steps; the runs on
# one core and under the sanitizers leave them out.
export long_waits='/FifoThatNeverReads( |$)'
logs=$here/build/logs
rm -rf "$logs"
mkdir -p "$logs"

# The release tree's program and command interpreter first, which the terminals' pictures need.
# (A function run by a step runs without errexit, so each command's failure is returned.)
build_program() {
  cmake -S "$here" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DTW_TESTS=ON -DTW_BENCH=ON \
    -DTW_WERROR=ON || return
  cmake --build "$tree" -j"$jobs" --target tallywise tallywise-command
}

# Then everything else a packager or contributor builds by default in a release configuration,
# tests and benchmarks included, with warnings as errors.
build_tree() {
  cmake --build "$tree" -j"$jobs"
}

# The unit and end-to-end tests, but for the long waits; a skipped test says why.
ctest_tests() {
  counted_ctest "$tree/Testing/results.xml" \
    ctest --test-dir "$tree" --output-on-failure -j"$jobs" -E "$long_waits"
}

# The long waits, each once.
long_wait_tests() {
  counted_ctest "$tree/Testing/long-waits.xml" \
    ctest --test-dir "$tree" --output-on-failure -j"$jobs" -R "$long_waits"
}

# The fault table once more with everything on one core, where a race between the program and a
# signal or a child shows, rather than on a user's machine.
faults_on_one_core() {
  counted_ctest "$tree/Testing/one-core.xml" \
    taskset -c 0 ctest --test-dir "$tree" --output-on-failure -j4 -R '^Faults/' -E "$long_waits"
}

# The program comes first, in the foreground: most steps wait for it or for the rest of its
# tree. The other trees are built one after another beside the release tree, the page's first,
# as its tests mostly wait, and the fuzz targets' last, as their run is the longest that only
# takes the processor.
step program "release build of the program" foreground - build_program
step tree "release build with tests and benchmarks, no warnings" background program build_tree
step web-build "browser build" background - "$here/tools/run_browser_tests.sh" build
step sanitize-build "sanitized build" background web-build "$here/tools/run_sanitized_tests.sh" build
step fuzz-build "fuzz build" background sanitize-build "$here/tools/run_fuzz.sh" build
step terminals "real terminals" foreground program "$here/tools/screenshots.sh" "$tree/tallywise"
step unit "unit and end-to-end tests" foreground tree ctest_tests
step long-waits "tests that wait out a real bound" background tree long_wait_tests
step one-core "the fault table on one core" foreground tree faults_on_one_core
step package "Debian package" background tree "$here/tools/check_package.sh" "$tree"
step run-script "run script" background package "$here/tools/check_run_script.sh"
step browser "browser tests" foreground web-build,program \
  "$here/tools/run_browser_tests.sh" test "$tree/tallywise"
step sanitized "sanitized tests" foreground sanitize-build \
  "$here/tools/run_sanitized_tests.sh" test -E "$long_waits"
step fuzz "fuzz targets" background fuzz-build "$here/tools/run_fuzz.sh" run
echo "Each step's whole output: ${logs#"$here/"}/STEP.log"
run_steps
