#!/usr/bin/env bash
# Configures a native build (build/ unless --dir names another) with CMake
# and Ninja.
#   scripts/configure.sh [--initial] [--dir DIR] [-DNAME=VALUE ...]
# CMake runs when the folder holds no finished configuration (none yet, or the
# last one failed or was interrupted) or when a given option differs from the
# cache; otherwise the folder is left as it is and the build only rebuilds.
# With --initial the options apply only to a configuration made afresh.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
initial=false
while [ $# -gt 0 ]; do
    case "$1" in
        --initial) initial=true; shift ;;
        --dir) build=$2; shift 2 ;;
        *) break ;;
    esac
done
stamp="$build/.configured"

# A folder made by a plain `cmake -S . -B build` has the platform's default
# generator, which CMake cannot switch in place.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles" "$stamp"
fi

needed=false
if [ ! -f "$stamp" ] || [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/build.ninja" ]; then
    needed=true
elif ! $initial; then
    for option in "$@"; do
        case "$option" in
            -D*=*)
                name=${option#-D}; value=${name#*=}; name=${name%%=*}; name=${name%%:*}
                grep -qx "$name:[A-Z]*=$value" "$build/CMakeCache.txt" || needed=true ;;
            *) needed=true ;;
        esac
    done
fi
$needed || exit 0

# The stamp comes back only when CMake has finished, so a configure that
# failed or was interrupted runs again next time.
rm -f "$stamp"
cmake -S . -B "$build" -G Ninja "$@"
touch "$stamp"
