# Sourced by test.sh and by the test scripts it runs: a step that runs several tests adds their
# counts to the file named by $TW_TEST_COUNTS, one "passed N", "failed N" or "skipped N" a
# line, which test.sh sums into its closing line. Outside test.sh the variable is unset and
# nothing is written.

# Adds PASSED, FAILED and (optionally) SKIPPED tests.
count_tests() {
  [ -n "${TW_TEST_COUNTS:-}" ] || return 0
  printf 'passed %d\nfailed %d\nskipped %d\n' "$1" "$2" "${3:-0}" >>"$TW_TEST_COUNTS"
}

# Adds the tests of a ctest run from its JUnit report (ctest --output-junit FILE): those
# skipped or disabled count as skipped, a run without a report as one failure.
count_ctest() {
  local report=$1 tests failures skipped disabled
  if [ ! -s "$report" ]; then
    count_tests 0 1
    return
  fi
  # The attributes of the one <testsuite> element, which ctest writes over several lines.
  local element
  element=$(head -c 4096 "$report" | tr '\n\t' '  ' | sed -n 's/.*<testsuite \([^>]*\)>.*/\1/p')
  attribute() { printf '%s\n' "$element" | sed -n "s/.*\\b$1=\"\\([0-9]*\\)\".*/\\1/p"; }
  tests=$(attribute tests)
  failures=$(attribute failures)
  skipped=$(attribute skipped)
  disabled=$(attribute disabled)
  tests=${tests:-0} failures=${failures:-0} skipped=$((${skipped:-0} + ${disabled:-0}))
  count_tests $((tests - failures - skipped)) "$failures" "$skipped"
  skip_reasons "$report"
}

# Says, one line each, which tests of a ctest run's JUnit report were skipped and why (the line
# after GoogleTest's "Skipped").
skip_reasons() {
  awk '/: Skipped$/ { getline reason; next_reason = reason; next }
       /^\[  SKIPPED \] [^ ]+ \(/ && next_reason != "" {
         print "Skipped " $4 ": " next_reason; next_reason = "" }' "$1"
}

# Runs a ctest command line (COMMAND..., ctest and its options, behind a wrapper such as
# taskset if need be) with its JUnit report at REPORT, an absolute path, and adds its counts.
# Its status is the command's; a run that finds no test to run fails, since a selection that
# matches nothing (a renamed test, a tree that did not build) would otherwise pass unseen.
counted_ctest() {
  local report=$1 status=0
  shift
  rm -f "$report"
  "$@" --no-tests=error --output-junit "$report" || status=$?
  count_ctest "$report"
  return "$status"
}
