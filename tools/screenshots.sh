#!/usr/bin/env bash
# Runs Tallywise in real terminals (xterm on a white and on a black background, rxvt-unicode,
# st, mlterm and lxterminal, a VTE terminal) on a private X server, typing with xdotool (and
# numlockx for the keypad), and checks the pictures (tools/screenshots.py). The pictures stay in build/screenshots for a person to look
# at. Usage: tools/screenshots.sh [PROGRAM], by default the release tree's program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$here/build/release/tallywise}
pictures=$here/build/screenshots

# The X server, the terminals, the typing and the capture, without what they recommend.
packages=(xvfb xauth xterm rxvt-unicode stterm mlterm lxterminal xdotool numlockx x11-apps
          fonts-dejavu-core python3 ncurses-term)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages for the screenshots. As root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  # apt_get waits for another package manager to let go of the package database.
  # (packages.sh checks its own list, here an empty one, and resets `missing`.)
  installing=("${missing[@]}")
  needed=()
  source "$here/tools/packages.sh"
  apt_get update -qq &&
    apt_get install -y -qq --no-install-recommends "${installing[@]}" >/dev/null ||
    { echo "apt-get install failed" >&2; exit 1; }
fi

scratch=$(mktemp -d)
server=
finish() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
# -displayfd takes the first free display, so that runs side by side never share one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start:" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
echo "Screenshots on display :$(cat "$scratch/display")"
DISPLAY=":$(cat "$scratch/display")" python3 "$here/tools/screenshots.py" --binary "$program" \
  --out "$pictures"
