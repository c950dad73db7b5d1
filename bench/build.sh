#!/usr/bin/env bash
# Installs what the benchmarks need and builds them into build-bench/, with
# all output on stderr; prints the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build-bench
scripts/deps.sh bench >&2
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORAN_BENCH=ON -DVELLORAN_TESTS=OFF >&2
cmake --build "$build" -j 2 >&2
echo "$build"
