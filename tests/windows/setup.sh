#!/usr/bin/env bash
# Fixture of the Windows tests, run once per test run: cross-builds
# Velloran.scr and the test host, and meanwhile prepares two fresh Wine
# prefixes whose programs all run in a 1024x768 virtual desktop (no window
# manager needed, no stalls on hide and exit): one for the user running the
# tests, and one in the home of an unprivileged user, for whom permissions
# count: `nobody` when root runs the tests, otherwise the user themself.
#   setup.sh WINDOWS_DIR [QT_PREFIX]
# Without QT_PREFIX the Qt is the one scripts/build-windows.sh finds; with
# none the tests are skipped, and WINDOWS_DIR/skipped says why.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dir=$1
qt=${2:-}
mkdir -p "$dir"
rm -f "$dir/skipped"
if [ -z "$qt" ] && ! found=$("$root/scripts/build-windows.sh" --find-qt); then
    echo "Windows tests skipped: no Qt for Windows (run scripts/build-qt-windows.sh)" | tee "$dir/skipped"
    exit 0
fi
echo "Qt for Windows: ${qt:-$found}"
# What a second build of this run is to use.
printf '%s\n' "$qt" > "$dir/qt"
"$here/cleanup.sh" "$dir"
# makeprefix PREFIX [USER]: a new prefix, made in its parent folder as home
# by USER when one is named (root switches to that user); it succeeds once
# the prefix holds its registry (system.reg). A first boot that fails is
# logged and tried once more in an emptied prefix; Wine's own errors stay in
# the log (only its fixme lines are left out), and so does what a failure
# needs to be read: who ran it, where, the prefix and its server's folder.
makeprefix() {
    local run=()
    if [ -n "${2:-}" ]; then
        [ "$(id -u)" -ne 0 ] || run=(setpriv --reuid="$2" --regid=nogroup --clear-groups)
        run+=(env HOME="$(dirname "$1")" USER="$2" LOGNAME="$2")
    fi
    "${run[@]}" env -u DISPLAY WINEPREFIX="$1" WINEDEBUG=fixme-all WINEDLLOVERRIDES="mscoree,mshtml=" sh -c '
        boot() {
            wineboot -i &&
            wine reg add "HKCU\Software\Wine\Explorer" /v Desktop /d Default /f &&
            wine reg add "HKCU\Software\Wine\Explorer\Desktops" /v Default /d 1024x768 /f &&
            wineserver -w && [ -f "$WINEPREFIX/system.reg" ]
        }
        for attempt in 1 2; do
            boot && exit 0
            echo "Boot $attempt of $WINEPREFIX failed, as $(id -un) ($(id -u)), HOME=$HOME, in $(pwd):"
            ls -la "$WINEPREFIX" 2>&1
            # Debian'\''s Wine names its server'\''s folder in /tmp in the prefix.
            server=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) && ls -laR "/tmp/$server" 2>&1
            wineserver -k 2>/dev/null
            wineserver -w 2>/dev/null
            [ ! -d "$WINEPREFIX" ] || find "$WINEPREFIX" -mindepth 1 -delete
        done
        exit 1'
}

prefix=$(mktemp -d /tmp/velloran-wine.XXXXXX)
echo "$prefix" > "$dir/wineprefix"
makeprefix "$prefix" > "$dir/wineprefix.log" 2>&1 &
wineboot=$!

# Wine wants a prefix owned by the user who runs it, inside that user's home.
home=$(mktemp -d /tmp/velloran-winehome.XXXXXX)
echo "$home" > "$dir/winehome"
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    chown nobody:nogroup "$home"
fi
makeprefix "$home/prefix" "$user" > "$dir/winehome.log" 2>&1 &
userboot=$!

if [ -n "${VELLORAN_WINDOWS_PREBUILT:-}" ]; then
    # Programs cross-built from the same sources by another tree
    # (scripts/test-as-user.sh lends root's): no second cross-build.
    mkdir -p "$dir/build/tests/win32host"
    cp "$VELLORAN_WINDOWS_PREBUILT/Velloran.scr" "$dir/build/"
    cp "$VELLORAN_WINDOWS_PREBUILT/saverhost.exe" "$dir/build/tests/win32host/"
else
    "$root/scripts/build-windows.sh" -B "$dir/build" --test-host ${qt:+"$qt"}
fi

if ! wait "$wineboot"; then
    cat "$dir/wineprefix.log"
    echo "Could not create the Wine prefix $prefix" >&2
    exit 1
fi
if ! wait "$userboot"; then
    cat "$dir/winehome.log"
    echo "Could not create the Wine prefix $home/prefix as $user" >&2
    exit 1
fi
echo "Wine prefixes ready: $prefix, $home/prefix"
