#!/usr/bin/env bash
# Prints the version of the Qt that the build folder BUILD was configured
# against, read from that Qt's CMake package ("?" where it cannot be
# told): a Debian 13 has no plain qmake, and another Qt's may come first on
# PATH.
#   bench/qtversion.sh BUILD
set -euo pipefail
dir=$(sed -n 's/^Qt[56]Core_DIR:PATH=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
version=
[ -z "$dir" ] || version=$(sed -n 's/^set(PACKAGE_VERSION "\{0,1\}\([0-9.]*\)"\{0,1\})$/\1/p' \
    "$dir"/Qt*CoreConfigVersion*.cmake 2>/dev/null | head -n 1)
echo "${version:-?}"
