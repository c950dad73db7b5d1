#!/usr/bin/env bash
# Builds Velloran and runs it with the given arguments (/s, /p HWND, /c ...).
# Without a display it runs in a private Xvfb for a few seconds instead and
# saves a screenshot, whose path it prints.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build
# The tests are left out of a first configure: running needs none of their packages.
scripts/configure.sh --initial -DVELLORAN_TESTS=OFF
cmake --build build --target Velloran

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/Velloran "$@"
fi

[ $# -gt 0 ] || set -- /s
mkdir -p shots
shot="$PWD/shots/velloran-$(date +%Y%m%d-%H%M%S).png"
# A runtime folder of its own (mktemp makes it 0700), as a session would give.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
exec 3< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x720x24 2>/dev/null)
xvfb=$!
read -r number <&3
export DISPLAY=":$number" DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR="$runtime"
build/Velloran "$@" &
app=$!
sleep "${VELLORAN_SECONDS:-10}"
import -window root "$shot"
# Velloran goes first, and its X server only once it has: the other way
# round it would report the broken connection.
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
echo "No display: ran Velloran $* in Xvfb; screenshot: $shot"
