# Installs the Debian packages that building needs, when they are missing. Sourced by run.sh
# and test.sh with the package list in $needed; test.sh also installs its test-only packages
# through `apt_get`. What it says goes to standard error, so a redirected run's output holds only
# the program's.

# How long apt-get waits for another package manager (unattended-upgrades, a second apt-get)
# to let go of the package database, in seconds, before it gives up.
apt_lock_wait=600

# apt-get, waiting for the dpkg lock. `update` takes the package lists' own lock, which the
# option does not cover, so it is tried again each second until the same time has passed.
apt_get() {
  local deadline=$((SECONDS + apt_lock_wait)) output
  if [ "$1" != update ]; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" "$@"
    return
  fi
  until output=$(LC_ALL=C apt-get -o DPkg::Lock::Timeout="$apt_lock_wait" "$@" 2>&1); do
    if [[ "$output" != *"Could not get lock"* ]] || [ "$SECONDS" -ge "$deadline" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    sleep 1
  done
  [ -z "$output" ] || printf '%s\n' "$output" >&2
}

# Whether every package named is installed.
packages_installed() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      return 1
  done
}

missing=()
for package in "${needed[@]}"; do
  packages_installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    apt_get update -qq && apt_get install -y -qq "${missing[@]}" >/dev/null ||
      { echo "apt-get install failed" >&2; exit 1; }
  else
    # The line to run: through sudo where the machine has it, otherwise as root.
    echo "Missing packages. Run:" >&2
    if command -v sudo >/dev/null 2>&1; then
      echo "  sudo apt-get install ${missing[*]}" >&2
    else
      echo "  as root: apt-get install ${missing[*]}" >&2
    fi
    exit 1
  fi
fi
