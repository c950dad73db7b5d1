#!/usr/bin/env bash
# Builds Velloran and every test, then runs them all under CTest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
scripts/configure.sh -DVELLORAN_TESTS=ON
cmake --build build
cd build
ctest --output-on-failure --parallel 2 "$@"
