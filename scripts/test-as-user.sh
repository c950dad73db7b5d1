#!/usr/bin/env bash
# Runs, as an ordinary user, the tests whose paths depend on who runs them:
# where settings go (tst_settingspath) and a store that fails
# (tst_settingsreadonly_e2e), an installed Velloran's settings
# (tst_install), the xscreensaver daemon (tst_xscreensaver_e2e), sway
# (tst_sway_e2e) and the Wine prefixes of the Windows tests. Run as root
# (./test.sh does so), it copies the tree into a temporary folder that user
# owns, builds what those tests need there and runs them as that user; extra
# arguments go to CTest and narrow that list further (-R selects among those
# tests, it does not replace them). It ends by listing what it skipped.
#   scripts/test-as-user.sh [CTEST_ARGS ...]
# VELLORAN_TEST_USER names the user (velloran-test, made when missing and
# then removed again at the end). VELLORAN_TEST_SUMMARY names a file to add
# the list of skips to, instead of printing it.
set -euo pipefail
cd "$(dirname "$0")/.."
user=${VELLORAN_TEST_USER:-velloran-test}
tests='^(tst_settingspath|tst_settingsreadonly_e2e|tst_install|tst_xscreensaver_e2e|tst_sway_e2e|windows_setup|windows_cleanup|tst_windows_(resources|saver|preview|settings))$'
label="ordinary user's pass"

if [ "$(id -u)" -ne 0 ]; then
    scripts/configure.sh -DVELLORAN_TESTS=ON
    cd build
    # The tests both this list and the caller's arguments select: a second
    # -R would replace the first rather than narrow it, so the caller's -R
    # goes only into choosing them.
    listed() { ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u; }
    selected=$(comm -12 <(listed -R "$tests") <(listed "$@"))
    rest=()
    while [ $# -gt 0 ]; do
        case "$1" in
            -R|--tests-regex) shift 2 ;;
            --tests-regex=*) shift ;;
            *) rest+=("$1"); shift ;;
        esac
    done
    report() { if [ -n "${VELLORAN_TEST_SUMMARY:-}" ]; then cat >> "$VELLORAN_TEST_SUMMARY"; else cat; fi; }
    if [ -z "$selected" ]; then
        echo "$label: no test to run for these arguments" | report
        exit 0
    fi
    # What the selected tests run: Velloran, the settings probe, themselves.
    targets=(Velloran)
    for name in $selected; do
        case "$name" in
            windows_*) ;;
            tst_settingspath|tst_settingsreadonly_e2e) targets+=(settingsprobe "$name") ;;
            *) targets+=("$name") ;;
        esac
    done
    cmake --build . --target "${targets[@]}"
    status=0
    ctest --output-on-failure --parallel 2 -R "^($(echo $selected | tr ' ' '|'))\$" "${rest[@]}" || status=1
    ../scripts/skipped-tests.sh . "$label" | report
    exit $status
fi

made=false
if ! id "$user" > /dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$user"
    made=true
fi
scripts/deps.sh test
# The copy sits in a folder of its own, beside a link to the shared
# toolchains the Windows tests look for next to the tree.
top=$(mktemp -d /tmp/velloran-as-user.XXXXXX)
# The user made here goes again, once the processes its tests left (a Wine
# server lingers a few seconds) have ended.
cleanup() {
    rm -rf "$top"
    if $made; then
        for _ in $(seq 60); do
            pgrep -u "$user" > /dev/null || break
            sleep 1
        done
        userdel --remove "$user" 2> /dev/null || echo "The user $user stays: userdel --remove $user failed" >&2
    fi
}
trap cleanup EXIT
mkdir "$top/velloran"
tar -c --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./shots . | tar -x -C "$top/velloran"
[ ! -d ../shared ] || ln -s "$(cd ../shared && pwd)" "$top/shared"
# The Windows programs that root's run cross-built from these same sources
# serve again, rather than a second cross-build of several minutes.
prebuilt=()
windows=build/windows/build
if [ -f "$windows/Velloran.scr" ] && [ -f "$windows/tests/win32host/saverhost.exe" ]; then
    mkdir "$top/windows"
    cp "$windows/Velloran.scr" "$windows/tests/win32host/saverhost.exe" "$top/windows/"
    prebuilt=(VELLORAN_WINDOWS_PREBUILT="$top/windows")
fi
touch "$top/summary"
chown -R "$user:" "$top"
home=$(getent passwd "$user" | cut -d: -f6)
status=0
setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env -i PATH="$PATH" HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 "${prebuilt[@]}" \
    VELLORAN_TEST_SUMMARY="$top/summary" "$top/velloran/scripts/test-as-user.sh" "$@" || status=1
if [ -n "${VELLORAN_TEST_SUMMARY:-}" ]; then
    cat "$top/summary" >> "$VELLORAN_TEST_SUMMARY"
else
    cat "$top/summary"
fi
exit $status
