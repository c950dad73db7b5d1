#!/usr/bin/env bash
# Builds Velloran and every test, then runs them all under CTest; then builds
# a second tree, build-asan/, with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the Linux tests once more there. Run as root, it last runs the tests
# whose paths depend on who runs them once more as an ordinary user
# (scripts/test-as-user.sh), so that both paths are always taken. Arguments go
# to every CTest run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test

status=0
scripts/configure.sh -DVELLORAN_TESTS=ON
cmake --build build
(cd build && ctest --output-on-failure --parallel 2 "$@") || status=1

# The Windows tests are not part of this tree: they would only run again.
scripts/configure.sh --dir build-asan -DVELLORAN_TESTS=ON -DVELLORAN_SANITIZE=ON
cmake --build build-asan
(cd build-asan && ctest --output-on-failure --parallel 2 "$@") || status=1

if [ "$(id -u)" -eq 0 ]; then
    scripts/test-as-user.sh "$@" || status=1
fi
exit $status
