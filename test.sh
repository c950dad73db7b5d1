#!/usr/bin/env bash
# Builds Velloran and every test, then runs them all under CTest; then builds
# a second tree, build-asan/, with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the Linux tests once more there. Run as root, it last runs the tests
# whose paths depend on who runs them once more as an ordinary user
# (scripts/test-as-user.sh), so that both paths are always taken. Arguments go
# to every CTest run and narrow each (-R tst_runmode runs just that test in
# each pass that has it); a pass left with nothing to run says so and passes.
# It ends by listing, for each pass, what was skipped and why.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test

status=0
summary=$(mktemp /tmp/velloran-test-summary.XXXXXX)
trap 'rm -f "$summary"' EXIT
export VELLORAN_TEST_SUMMARY="$summary"

# pass DIR: runs CTest in DIR with this script's arguments, and notes in the
# summary what it skipped.
pass() {
    local dir=$1 output
    shift
    output=$(mktemp /tmp/velloran-ctest.XXXXXX)
    (cd "$dir" && ctest --output-on-failure --parallel 2 "$@") 2>&1 | tee "$output" || status=1
    if grep -q '^No tests were found' "$output"; then
        echo "$dir/: no test to run for: $*" | tee -a "$summary"
    else
        scripts/skipped-tests.sh "$dir" "$dir/" >> "$summary"
    fi
    rm -f "$output"
}

scripts/configure.sh -DVELLORAN_TESTS=ON
cmake --build build
pass build "$@"

# The Windows tests are not part of this tree: they would only run again.
scripts/configure.sh --dir build-asan -DVELLORAN_TESTS=ON -DVELLORAN_SANITIZE=ON
cmake --build build-asan
pass build-asan "$@"

if [ "$(id -u)" -eq 0 ]; then
    scripts/test-as-user.sh "$@" || status=1
fi

echo
echo "Skipped tests, by pass:"
cat "$summary"
# Building the Qt for Windows takes half an hour or more: a clone without it
# skips the Windows tests, and says how to get them.
if [ -f build/windows/skipped ] && grep -q '^[0-9]*/[0-9]* Testing: windows_setup$' build/Testing/Temporary/LastTest.log 2>/dev/null; then
    cat build/windows/skipped
fi
exit $status
