#!/usr/bin/env bash
# Installs the Debian 12 packages Kelvor Manager needs to build, test and run.
# Packages already installed are skipped; sudo is used when not running as root.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # libraries
  qt6-base-dev libsqlite3-dev libhidapi-dev
  # the keyboard library Qt's Gui package looks for at configure time (else "Could NOT find XKB")
  libxkbcommon-dev
  # tests and benchmarks; the widget tests draw offscreen with a font that has Greek
  libgtest-dev libgmock-dev libbenchmark-dev python3 python3-xlrd
  qt6-qpa-plugins libgl-dev fonts-dejavu-core
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
