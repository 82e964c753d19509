#!/usr/bin/env bash
# Builds the unit and end-to-end tests, and the program the end-to-end tests run, with
# AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer, and runs them under ctest.
# Every report goes to a file of its own in build/sanitize/reports, also from a program that a
# test killed with a signal or whose exit status it did not look at; a report file fails the
# run as a failed test does. A report also ends its process with status 99, which no test
# expects. Under test.sh its tests are counted; a report no failed test explains is one more
# failure.
#
# Usage: tools/run_sanitized_tests.sh [build | test [CTEST_OPTION...]]: `build` only builds,
# `test` only runs the tests (with the options given, such as -E to leave some out); without
# either it does both.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/test_counts.sh"
build=$root/build/sanitize
jobs=$(nproc)
mode=all
case ${1:-} in
  build | test) mode=$1; shift ;;
  "") ;;
  *) echo "usage: tools/run_sanitized_tests.sh [build | test [CTEST_OPTION...]]" >&2; exit 2 ;;
esac

if [ "$mode" != test ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON \
    -DTW_WERROR=ON -DTW_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$jobs"
fi
[ "$mode" != build ] || exit 0

reports=$build/reports
rm -rf "$reports"
mkdir -p "$reports"
export LSAN_OPTIONS="suppressions=$root/tools/lsan_suppressions.txt:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:exitcode=99:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=99:log_path=$reports/ubsan:suppressions=$root/tools/ubsan_suppressions.txt"
failed=0
counted_ctest "$build/Testing/results.xml" \
  ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@" || failed=1
for report in "$reports"/*; do
  [ -e "$report" ] || continue
  echo "Sanitizer report $(basename "$report"):"
  cat "$report"
  failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "Sanitized tests failed." >&2
  exit 1
fi
echo "Sanitized tests passed."
