#!/usr/bin/env bash
# Ends the Wine processes of the Windows tests and removes their prefix.
#   cleanup.sh WINDOWS_DIR
set -uo pipefail
dir=$1
prefix=$(cat "$dir/wineprefix" 2>/dev/null) || exit 0
case "$prefix" in
    /tmp/velloran-wine.*) ;;
    *) echo "not a test prefix: $prefix" >&2; exit 1 ;;
esac
if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null
    rm -rf "$prefix"
fi
rm -f "$dir/wineprefix"
