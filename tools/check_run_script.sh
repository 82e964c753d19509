#!/usr/bin/env bash
# Checks ./run.sh as a user meets it with standard output redirected: the worked example's
# answers in, its transcript out byte for byte, and what the script says about the build on
# standard error alone. The script's stamp is removed first, so that it goes through its build
# (quick when the release tree is up to date) and announces it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
transcripts=$here/tests/e2e/transcripts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check_run_script: $*" >&2
  exit 1
}

rm -f "$here/build/release/run.stamp"
status=0
(cd "$scratch" && "$here/run.sh" <"$transcripts/worked_example.in" >out.txt 2>err.txt) ||
  status=$?
[ "$status" -eq 0 ] || fail "run.sh ended with status $status: $(cat "$scratch/err.txt")"
cmp -s "$scratch/out.txt" "$transcripts/worked_example.out" ||
  fail "run.sh's standard output is not the worked example's transcript: $(head -3 "$scratch/out.txt")"
grep -qx 'Building Tallywise in build/release \.\.\.' "$scratch/err.txt" ||
  fail "run.sh did not announce its build on standard error: $(cat "$scratch/err.txt")"
echo "run.sh checked: the build announced on standard error, the program's output alone on standard output"
