#!/usr/bin/env bash
# Builds the benchmarks in build/bench (a release tree), runs every one of them (each program
# or script named bench_* that the build puts in build/bench/bench, so that a new benchmark is
# taken up by its name) and writes what each printed to bench/FIGURES.md, with the date, the
# tree's commit and how loaded the machine was before and after each. The figures are
# measured, not asserted: a benchmark that fails is written down as failed and the others still
# run. Usage: bench/run_benchmarks.sh [OUTPUT], by default bench/FIGURES.md.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=${1:-$root/bench/FIGURES.md}
build=$root/build/bench
# A benchmark that has not printed its last figure in this long is stopped.
bench_seconds=900

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >"$build/run_benchmarks.log" 2>&1 ||
  { cat "$build/run_benchmarks.log" >&2; echo "The benchmarks' build failed." >&2; exit 1; }

load() { cut -d' ' -f1-3 /proc/loadavg; }
commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
# The figures file itself is no change to the tree it describes.
[ -z "$(git -C "$root" status --porcelain -- . ':!bench/FIGURES.md' 2>/dev/null)" ] ||
  commit+=" with changes"
processor=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT
{
  echo "# Benchmark figures"
  echo
  echo "Written by \`bench/run_benchmarks.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), tree $commit;"
  echo "$(nproc) processors ($processor), Linux $(uname -r). Each benchmark measures its"
  echo "figures beside their anchors in the same run; \"load\" is the machine's load average"
  echo "(1, 5 and 15 minutes) before and after it, as other work shares the machine. What the"
  echo "figures are and the goals they are held to: CONTRIBUTING.md, Benchmarks."
  for program in "$build"/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    echo "Running $name" >&2
    before=$(load)
    status=0
    (cd "$build/bench" && timeout "$bench_seconds" "./$name") >"$scratch" 2>&1 || status=$?
    echo
    echo "## $name"
    echo
    echo "Load $before before, $(load) after$([ "$status" -eq 0 ] || echo "; **failed with status $status**")."
    echo
    echo '```'
    # Without the colours a console reporter puts in (Google Benchmark's always does).
    sed 's/\x1b\[[0-9;]*m//g' "$scratch"
    echo '```'
  done
} >"$output.part"
mv "$output.part" "$output"
echo "Figures written to ${output#"$root/"}" >&2
