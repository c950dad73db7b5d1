#!/usr/bin/env bash
# Installs what the benchmarks need and builds them into build-bench/ (or
# the folder VELLORAN_BENCH_BUILD names, such as build-bench13 in the Debian
# 13 root, which sees this tree and so its build-bench/), with all output on
# stderr; prints the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/${VELLORAN_BENCH_BUILD:-build-bench}
scripts/deps.sh bench >&2
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORAN_BENCH=ON -DVELLORAN_TESTS=OFF >&2
cmake --build "$build" -j 2 >&2
echo "$build"
