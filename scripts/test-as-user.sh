#!/usr/bin/env bash
# Runs, as an ordinary user, the tests whose paths depend on who runs them:
# where settings go (tst_settingspath), an installed Velloran's settings
# (tst_install), the xscreensaver daemon (tst_xscreensaver_e2e), sway
# (tst_sway_e2e) and the Wine prefixes of the Windows tests. Run as root
# (./test.sh does so), it copies the tree into a temporary folder that user
# owns, builds what those tests need there and runs them as that user; extra
# arguments go to CTest.
#   scripts/test-as-user.sh [CTEST_ARGS ...]
# VELLORAN_TEST_USER names the user (velloran-test, made when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
user=${VELLORAN_TEST_USER:-velloran-test}
tests='^(tst_settingspath|tst_install|tst_xscreensaver_e2e|tst_sway_e2e|windows_setup|windows_cleanup|tst_windows_(resources|saver|preview|settings))$'
targets=(Velloran settingsprobe tst_settingspath tst_install tst_xscreensaver_e2e tst_sway_e2e
         tst_windows_resources tst_windows_saver tst_windows_preview tst_windows_settings)

if [ "$(id -u)" -ne 0 ]; then
    scripts/configure.sh -DVELLORAN_TESTS=ON
    cmake --build build --target "${targets[@]}"
    cd build
    exec ctest --output-on-failure --parallel 2 -R "$tests" "$@"
fi

id "$user" > /dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
scripts/deps.sh test
# The copy sits in a folder of its own, beside a link to the shared
# toolchains the Windows tests look for next to the tree.
top=$(mktemp -d /tmp/velloran-as-user.XXXXXX)
trap 'rm -rf "$top"' EXIT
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
chown -R "$user:" "$top"
home=$(getent passwd "$user" | cut -d: -f6)
setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env -i PATH="$PATH" HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 "${prebuilt[@]}" \
    "$top/velloran/scripts/test-as-user.sh" "$@"
