#!/usr/bin/env bash
# Builds the release tree and its Debian package, unpacks the package into a scratch root and
# checks what a user gets from it: the package's fields, lintian at its default level and at
# its most pedantic with no tag left that has no override, the copyright and the changelog,
# the worked example run by the installed program, its --version and --help, and a manual page
# that renders without warnings. Needs no terminal and no standard input.
#
# Usage: tools/check_package.sh [TREE]: the package is made from TREE, a release tree already
# configured, which it builds first; without it, from build/release (test.sh's tree too),
# configured here without the tests when it is not configured yet.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/release}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check_package: $*" >&2
  exit 1
}

# The rows of the README table under the heading $1, as "term description" in plain words.
readme_rows() {
  awk -v heading="$1" '
    /^## / { if (inside) exit; inside = ($0 == "## " heading); next }
    inside && /^\|/ { if (++row > 2) print; next }
    inside && row > 0 { exit }' "$here/README.md" |
    sed -e 's/\\|/\x01/g' -e 's/^| *//' -e 's/ *| *$//' -e 's/ *| */ /' \
        -e 's/\x01/|/g' -e 's/`//g'
}

# Text with every run of white space made one blank.
plain_words() { tr '\t\n' '  ' | tr -s ' '; }

echo "Building the release tree and the Debian package"
if [ $# -eq 0 ]; then
  # A tree test.sh made keeps its tests, so that neither undoes the other's build.
  options=(-DTW_TESTS=OFF -DTW_BENCH=OFF)
  [ ! -f "$build/CMakeCache.txt" ] || options=()
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" -DTW_WERROR=ON >/dev/null
fi
[ "$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" = Release ] ||
  fail "${build#"$here/"} is not a release tree"
cmake --build "$build" -j"$(nproc)" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
warnings=$(grep -c 'warning:' "$scratch/build.log" || true)
if [ "$warnings" -gt 0 ]; then
  echo "The release build gave $warnings compiler warnings:"
  grep 'warning:' "$scratch/build.log" | sort | uniq -c
fi
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$build"/package/tallywise_*.deb)
echo "Package: ${deb#"$here/"}"

# The package's fields: dependencies found by dpkg-shlibdeps, a maintainer, a description.
depends=$(dpkg-deb -f "$deb" Depends)
# The program is linked whole and reads the terminfo database without a library; its command
# interpreter has the C++ library linked in: the C library is all that comes from the system.
for library in libc6; do
  [[ "$depends" == *"$library ("* ]] || fail "Depends lacks $library: $depends"
done
[[ -n "$(dpkg-deb -f "$deb" Maintainer)" ]] || fail "no Maintainer"
[[ $(dpkg-deb -f "$deb" Description | wc -l) -gt 1 ]] || fail "no extended Description"

# lintian, at its default level and with every informational and pedantic tag: any tag shown is
# one without an override (those stand in the package, each with its reason).
for level in "" "-I --pedantic"; do
  # shellcheck disable=SC2086  # the level is words
  lintian $level --tag-display-limit 0 "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err" ||
    true
  # It warns on standard error when run as root, which CI does; anything else there is a fault.
  if grep -q '^[A-Z]: ' "$scratch/lintian.out" ||
     grep -qv 'running with root privileges is not recommended' "$scratch/lintian.err"; then
    cat "$scratch/lintian.out" "$scratch/lintian.err"
    fail "lintian ${level:-at its default level} finds tags without an override"
  fi
done

root="$scratch/root"
dpkg -x "$deb" "$root"

# The copyright, in Debian's machine-readable form, holds LICENSE's holders and text; the
# changelog's latest entry is this package's version.
doc="$root/usr/share/doc/tallywise"
[ -f "$doc/copyright" ] || fail "the copyright file is missing from the package"
[ "$(head -1 "$doc/copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in Debian's machine-readable form"
holders=$(sed -n 's/^Copyright (c) //p' "$here/LICENSE")
grep -qxF "Copyright: $holders" "$doc/copyright" || fail "the copyright does not name $holders"
# The stand-alone licence paragraph, its continuation lines put back as plain text.
license_text=$(awk 'inside { sub(/^ /, ""); sub(/^\.$/, ""); print }
                    previous == "" && $0 == "License: Expat" { inside = 1 } { previous = $0 }' \
                 "$doc/copyright")
[ "$license_text" = "$(sed '1,/^Copyright (c)/d' "$here/LICENSE" | sed '1{/^$/d}')" ] ||
  fail "the copyright's licence differs from LICENSE"
[ -f "$doc/changelog.Debian.gz" ] || fail "the changelog is missing from the package"
logged=$(zcat "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)
[ "$logged" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the changelog's latest entry is $logged, the package is $(dpkg-deb -f "$deb" Version)"
program="$root/usr/bin/tallywise"
for file in usr/bin/tallywise usr/libexec/tallywise/tallywise-command; do
  [ -x "$root/$file" ] || fail "$file is missing from the package"
done
page="$root/usr/share/man/man1/tallywise.1.gz"
[ -f "$page" ] || fail "the manual page is missing from the package"

# The worked example, redirected, in a directory holding a leftover work file that the
# installed interpreter must delete. The work file's name is read from where the program
# defines it.
work_file=$(sed -n 's/.*spoolFileName = "\(.*\)";.*/\1/p' "$here/app/checkbook_state.h")
[ -n "$work_file" ] || fail "no spoolFileName in app/checkbook_state.h"
work="$scratch/work"
mkdir "$work"
echo "left over" >"$work/$work_file"
status=0
(cd "$work" && "$program" <"$here/tests/e2e/transcripts/worked_example.in" >"$work/out.txt") ||
  status=$?
[ "$status" -eq 0 ] || fail "the worked example ended with status $status"
grep -qF '$129.50' "$work/out.txt" || fail "the worked example does not show \$129.50"
cmp -s "$work/out.txt" "$here/tests/e2e/transcripts/worked_example.out" ||
  fail "the worked example differs from its transcript"
[ ! -e "$work/$work_file" ] || fail "the work file was left behind"

# The version the program reports is the package's.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$program" --version | head -n 1)" = "tallywise ${version%-*}" ] ||
  fail "--version says '$("$program" --version | head -n 1)', the package is $version"

# The manual page renders without warnings, through man and through groff itself.
MANWIDTH=80 man --warnings -l "$page" </dev/null >/dev/null 2>"$scratch/man.err" ||
  fail "man -l failed: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man -l warns: $(cat "$scratch/man.err")"
zcat "$page" | groff -man -ww -z 2>"$scratch/groff.err"
[ ! -s "$scratch/groff.err" ] || fail "groff warns: $(cat "$scratch/groff.err")"

# The usage and the manual page say what the README's key and environment tables say.
help=$("$program" --help | plain_words)
manual=$(zcat "$page" | groff -man -Tutf8 -rLL=1000n -rHY=0 2>/dev/null | col -bx | plain_words)
rows=0
while IFS= read -r row; do
  row=$(printf '%s' "$row" | plain_words)
  rows=$((rows + 1))
  [[ "$help" == *"$row"* ]] || fail "--help lacks: $row"
  [[ "$manual" == *"$row"* ]] || fail "the manual page lacks: $row"
done < <(readme_rows "Keys"; readme_rows "Environment settings")
[ "$rows" -ge 14 ] || fail "found only $rows rows in the README's tables"

echo "Package checked: $(basename "$deb")"
