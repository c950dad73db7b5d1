#!/usr/bin/env bash
# Ends the Wine processes of the Windows tests and removes their prefixes.
#   cleanup.sh WINDOWS_DIR
set -uo pipefail
dir=$1

# release RECORD PATTERN [home]: the folder named in WINDOW_DIR/RECORD, which
# must match PATTERN: its prefix's wineserver (run as the folder's owner) is
# ended, then the folder and the record go. The prefix is the folder itself,
# or its prefix/ when the folder is a home.
release() {
    local path run=() prefix
    path=$(cat "$dir/$1" 2>/dev/null) || return 0
    [ -n "$path" ] || return 0
    # shellcheck disable=SC2053
    if [[ $path != $2 ]]; then
        echo "not a test folder: $path" >&2
        exit 1
    fi
    prefix=$path
    if [ -n "${3:-}" ]; then
        prefix=$path/prefix
        run=(env HOME="$path")
        # Root ends another user's wineserver as that user.
        [ "$(id -u)" -ne 0 ] || [ "$(stat -c %u "$path")" -eq 0 ] ||
            run=(setpriv --reuid="$(stat -c %u "$path")" --regid="$(stat -c %g "$path")" --clear-groups "${run[@]}")
    fi
    if [ -d "$prefix" ]; then
        for option in -k -w; do
            "${run[@]}" env WINEPREFIX="$prefix" wineserver "$option" 2>/dev/null
        done
    fi
    rm -rf "$path"
    rm -f "$dir/$1"
}

release wineprefix '/tmp/velloran-wine.*'
release winehome '/tmp/velloran-winehome.*' home
exit 0
