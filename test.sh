#!/usr/bin/env bash
# Builds Velloran and every test, then runs them all under CTest; then builds
# a second tree, build-asan/, with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the Linux tests once more there. Run as root, it then runs the tests
# whose paths depend on who runs them once more as an ordinary user
# (scripts/test-as-user.sh), so that both paths are always taken. On Debian 12
# it last runs the Linux tests of both trees again inside a Debian 13 root
# (scripts/debian13.sh), in build-debian13/ and build-debian13-asan/; the
# Windows tests run once, on the host. Arguments go to every CTest run and
# narrow each (-R tst_runmode runs just that test in each pass that has it); a
# pass left with nothing to run says so and passes. It ends by listing, for
# each pass, what was skipped and why. VELLORAN_DEBIAN13=0 leaves the Debian 13
# pass out, and the list says so.
set -euo pipefail
cd "$(dirname "$0")"

# Inside the Debian 13 root, this script runs again with
# VELLORAN_TEST_PASS=debian13: its own trees, without the Windows tests,
# adding to the caller's list of skips.
nested=false
[ "${VELLORAN_TEST_PASS:-}" = debian13 ] && nested=true
if $nested; then
    tree=build-debian13 options=(-DVELLORAN_WINDOWS_TESTS=OFF) where=" (Debian 13 root)"
    scripts/deps.sh linux-test
else
    tree=build options=() where=
    scripts/deps.sh test
fi

status=0
if $nested; then
    summary=$VELLORAN_TEST_SUMMARY
else
    summary=$(mktemp /tmp/velloran-test-summary.XXXXXX)
    trap 'rm -f "$summary"' EXIT
    export VELLORAN_TEST_SUMMARY="$summary"
fi

# Tests at once: four, two on a single core. Most of a test's time is spent
# waiting for the programs it drives and for idle delays to pass, so four
# fit on two cores: the sanitizer tree's pass takes 6 minutes there instead
# of 9 with two.
jobs=4
[ "$(nproc)" -ge 2 ] || jobs=2

# pass DIR: runs CTest in DIR with this script's arguments, and notes in the
# summary what it skipped.
pass() {
    local dir=$1 output
    shift
    output=$(mktemp /tmp/velloran-ctest.XXXXXX)
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs" "$@") 2>&1 | tee "$output" || status=1
    if grep -q '^No tests were found' "$output"; then
        echo "$dir/$where: no test to run for: $*" | tee -a "$summary"
    else
        scripts/skipped-tests.sh "$dir" "$dir/$where" >> "$summary"
    fi
    rm -f "$output"
}

scripts/configure.sh --dir "$tree" -DVELLORAN_TESTS=ON "${options[@]}"
cmake --build "$tree"
pass "$tree" "$@"

# The Windows tests are not part of this tree: they would only run again.
scripts/configure.sh --dir "$tree-asan" -DVELLORAN_TESTS=ON -DVELLORAN_SANITIZE=ON
cmake --build "$tree-asan"
pass "$tree-asan" "$@"

if $nested; then
    exit $status
fi

if [ "$(id -u)" -eq 0 ]; then
    scripts/test-as-user.sh "$@" || status=1
fi

# The Debian 13 pass, on a Debian 12 host only: a Debian 13 machine has just
# run these tests natively. It needs root, through sudo for an ordinary user,
# and a mount namespace; where either is not to be had it is left out, and
# the list says why.
debian13() {
    local why= sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if [ "${VELLORAN_DEBIAN13:-1}" = 0 ]; then
        why="VELLORAN_DEBIAN13=0"
    elif [ "$(id -u)" -ne 0 ] && ! command -v sudo > /dev/null; then
        why="making and entering the root needs root, and sudo is not installed"
    elif [ "$(id -u)" -ne 0 ] && ! sudo true; then
        why="making and entering the root needs root, and sudo refused"
    elif ! $sudo unshare -m true 2> /dev/null; then
        why="no mount namespace can be made here (unshare -m)"
    fi
    if [ -n "$why" ]; then
        echo "Debian 13 root: not run: $why" | tee -a "$summary"
        return
    fi
    VELLORAN_TEST_PASS=debian13 scripts/debian13.sh run ./test.sh "$@" || status=1
}
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
    debian13 "$@"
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
