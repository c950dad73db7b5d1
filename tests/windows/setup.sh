#!/usr/bin/env bash
# Fixture of the Windows tests, run once per test run: cross-builds
# Velloran.scr and the test host, and meanwhile prepares a fresh Wine prefix
# whose programs all run in a 1024x768 virtual desktop (no window manager
# needed, no stalls on hide and exit).
#   setup.sh WINDOWS_DIR [QT_PREFIX]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dir=$1
qt=${2:-}
archive="$root/../shared/toolchains/qt5.15.8-mingw64-static.tar.xz"
if [ -z "$qt" ] && [ ! -f "$archive" ]; then
    echo "Windows tests skipped: no Qt for Windows ($archive is missing)"
    exit 0
fi

mkdir -p "$dir"
"$here/cleanup.sh" "$dir"
prefix=$(mktemp -d /tmp/velloran-wine.XXXXXX)
echo "$prefix" > "$dir/wineprefix"
(
    export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    wineboot -i
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f
    wineserver -w
) > "$dir/wineprefix.log" 2>&1 &
wineboot=$!

"$root/scripts/build-windows.sh" -B "$dir/build" --test-host ${qt:+"$qt"}

if ! wait "$wineboot" || [ ! -f "$prefix/system.reg" ]; then
    cat "$dir/wineprefix.log"
    echo "Could not create the Wine prefix $prefix" >&2
    exit 1
fi
echo "Wine prefix ready: $prefix"
