#!/usr/bin/env bash
# What Velloran.scr costs under Wine with the display on and with it off.
#
# Saver mode (/s) and preview mode (/p, inside the Win32 test host's preview
# area) each run in a Wine virtual desktop on a private Xvfb. The test host
# (tests/win32host/saverhost.exe) hands Velloran's windows the notice Windows
# sends when the console's display changes state. For each mode: a warm-up
# with the display on, then a window with it on and one with it off, over
# which the CPU time (user + system, /proc/PID/stat) of the Velloran process
# and of the X server is read, as a percentage of one core. Prints a Markdown
# table with off over on side by side. Reports only: it never fails on a
# figure.
#
#   bench/displaypower.sh [BUILD_DIR]
#       BUILD_DIR holds Velloran.scr and tests/win32host/saverhost.exe; by
#       default build-windows/, cross-built here (scripts/build-windows.sh
#       --test-host) against the Qt that script finds.
#   VELLORAN_BENCH_SECONDS=10   each measuring window (5)
#   VELLORAN_BENCH_WARMUP=5     display on before the first window (3)
#   VELLORAN_BENCH_SIZE=1024x768   the desktop (1920x1080)
set -euo pipefail
cd "$(dirname "$0")/.."
measure=${VELLORAN_BENCH_SECONDS:-5}
warmup=${VELLORAN_BENCH_WARMUP:-3}
size=${VELLORAN_BENCH_SIZE:-1920x1080}
build=${1:-}
if [ -z "$build" ]; then
    build=build-windows
    scripts/build-windows.sh -B "$build" --test-host >&2
fi
build=$(cd "$build" && pwd)
for file in Velloran.scr tests/win32host/saverhost.exe; do
    [ -f "$build/$file" ] || { echo "no $build/$file (scripts/build-windows.sh --test-host builds it)" >&2; exit 1; }
done
scripts/deps.sh wine >&2

tick=$(getconf CLK_TCK)
work=$(mktemp -d /tmp/velloran-bench.XXXXXX)
chmod 700 "$work"
xpid=
host=
cleanup() {
    [ -n "$host" ] && kill "$host" 2>/dev/null || true
    WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp "$build/Velloran.scr" "$build/tests/win32host/saverhost.exe" "$work/"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 "${size}x24" 2>"$work/xvfb.log")
xpid=$!
read -r number <&3
export DISPLAY=":$number"
echo "Making a Wine prefix" >&2
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$size" /f >/dev/null 2>&1
wineserver -w

# CPU ticks (user + system) of a process; fields after the ")" of its name.
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
# The Linux process running this run's Velloran.scr, not the host that started it.
velloran_pid() {
    local dir line
    for dir in /proc/[0-9]*; do
        { line=$(tr '\0' ' ' <"$dir/cmdline"); } 2>/dev/null || continue
        case "$line" in
            *saverhost*) ;;
            *"${work##*/}"*Velloran.scr*) echo "${dir#/proc/}"; return 0 ;;
        esac
    done
    return 1
}
# wait_line PATTERN: waits up to 60 s for a line of the host matching PATTERN
# (its lines end in CR LF).
wait_line() {
    for _ in $(seq 600); do
        grep -q -- "$1" "$work/host.out" && return 0
        sleep 0.1
    done
    echo "the test host never said \"$1\":" >&2
    cat "$work/host.out" >&2
    return 1
}
# window NAME: CPU of Velloran ($app) and of the X server over one window,
# as "app% x%".
window() {
    local t0 a0 x0 t1 a1 x1
    t0=$(date +%s%N); a0=$(ticks "$app"); x0=$(ticks "$xpid")
    sleep "$measure"
    t1=$(date +%s%N); a1=$(ticks "$app"); x1=$(ticks "$xpid")
    awk -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v tick="$tick" -v wall="$(( (t1 - t0) / 1000000 ))" \
        'BEGIN { printf "%.2f %.2f\n", 100 * a / tick / (wall / 1000), 100 * x / tick / (wall / 1000) }'
}

windows_path() { echo "Z:${1//\//\\}"; }
scr=$(windows_path "$work/Velloran.scr")
results=()
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for mode in saver preview; do
    rm -f "$work/host.in" && mkfifo "$work/host.in"
    : >"$work/host.out"
    if [ "$mode" = saver ]; then
        wine "$work/saverhost.exe" run "$scr" /s <"$work/host.in" >"$work/host.out" 2>/dev/null &
    else
        wine "$work/saverhost.exe" preview "$scr" <"$work/host.in" >"$work/host.out" 2>/dev/null &
    fi
    host=$!
    exec 4>"$work/host.in"
    if [ "$mode" = saver ]; then wait_line '^window '; else wait_line '^child [0-9]* 0 0 152 112 1'; fi
    app=$(velloran_pid) || { echo "no Velloran process found" >&2; exit 1; }
    sleep "$warmup"
    on=$(window)
    echo "display off" >&4
    wait_line '^done display off'
    # Let a frame already on its way land.
    sleep 1
    off=$(window)
    echo "display on" >&4
    wait_line '^done display on'
    again=$(window)
    echo quit >&4
    exec 4>&-
    wait "$host" 2>/dev/null || true
    host=
    WINEPREFIX=$work/prefix wineserver -w
    results+=("$mode $on $off $again")
done

echo
echo "Machine: $(nproc) cores; $(wine --version); Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null)"
echo "Date: $started; load average at start: $load_start, at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Velloran.scr, $size desktop, ${measure} s windows; CPU as % of one core"
echo
echo "| mode | display on: Velloran | X server | display off: Velloran | X server | on again: Velloran | X server | Velloran off / on |"
echo "|---|---|---|---|---|---|---|---|"
for line in "${results[@]}"; do
    read -r mode on_a on_x off_a off_x again_a again_x <<<"$line"
    ratio=$(awk -v off="$off_a" -v on="$on_a" 'BEGIN { if (on > 0) printf "%.1f %%", 100 * off / on; else print "-" }')
    label=$([ "$mode" = saver ] && echo "/s" || echo "/p (152x112 area)")
    echo "| $label | $on_a | $on_x | $off_a | $off_x | $again_a | $again_x | $ratio |"
done
