#!/usr/bin/env bash
# Installs the Debian packages Velloran needs, where they are missing.
#   scripts/deps.sh build   what building and running needs
#   scripts/deps.sh test    that, plus what the tests drive and inspect
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools
       xvfb x11-utils imagemagick)
test=(libxcb1-dev libxcb-xfixes0-dev xdotool x11-apps x11-xserver-utils
      tigervnc-standalone-server util-linux)

wanted=("${build[@]}")
[ "${1:-build}" = test ] && wanted+=("${test[@]}")

# scripts/deps.sh bench: what building needs, plus what bench/ runs.
bench=(valgrind linux-perf libxcb-damage0-dev xscreensaver-data xscreensaver-data-extra)
[ "${1:-build}" = bench ] && wanted+=("${bench[@]}")

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
