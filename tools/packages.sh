# Installs the Debian packages that building needs, when they are missing. Sourced by run.sh
# and test.sh with the package list in $needed.
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null ||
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
