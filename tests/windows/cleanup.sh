#!/usr/bin/env bash
# Ends the Wine processes of the Windows tests and removes their prefixes.
#   cleanup.sh WINDOWS_DIR
set -uo pipefail
dir=$1

prefix=$(cat "$dir/wineprefix" 2>/dev/null)
if [ -n "$prefix" ]; then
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
fi

home=$(cat "$dir/winehome" 2>/dev/null)
if [ -n "$home" ]; then
    case "$home" in
        /tmp/velloran-winehome.*) ;;
        *) echo "not a test home: $home" >&2; exit 1 ;;
    esac
    if [ -d "$home/prefix" ]; then
        for option in -k -w; do
            setpriv --reuid=nobody --regid=nogroup --clear-groups \
                env HOME="$home" WINEPREFIX="$home/prefix" wineserver "$option" 2>/dev/null
        done
    fi
    rm -rf "$home"
    rm -f "$dir/winehome"
fi
exit 0
