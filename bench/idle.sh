#!/usr/bin/env bash
# What velloran-idle costs while it waits: on a private session bus with
# GNOME's mutter running headless, the companion waits with a delay far
# longer than the run (10 minutes), so it only waits. After a second to
# settle, its voluntary context switches (each one a wake-up), summed over
# its threads, are counted from /proc over the measuring window, and its peak resident memory
# (VmHWM) is read at the end. Prints a Markdown table. Reports only: it
# never fails on a figure.
#
#   bench/idle.sh                      10 s of waiting
#   VELLORAN_BENCH_SECONDS=30 bench/idle.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bench/build.sh)

measure=${VELLORAN_BENCH_SECONDS:-10}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 700 "$work"

status() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
# Summed over all its threads (Qt D-Bus reads the bus on a thread of its own).
switches() { cat /proc/"$1"/task/*/status | awk -v k="$2:" '$1 == k { n += $2 } END { print n }'; }

export XDG_RUNTIME_DIR=$work HOME=$work
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/bus" ] && break; sleep 0.1; done
mutter --headless --wayland --no-x11 --wayland-display=velloran-bench --virtual-monitor 1280x720 \
    >"$work/mutter.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.gnome.Mutter.IdleMonitor 2>/dev/null | grep -q true && break
    sleep 0.1
done

WAYLAND_DISPLAY=velloran-bench "$build/velloran-idle" --after 10m &
companion=$!
pids+=("$companion")
sleep 1
threads=$(ls /proc/"$companion"/task | wc -l)
before=$(switches "$companion" voluntary_ctxt_switches)
involuntary=$(switches "$companion" nonvoluntary_ctxt_switches)
sleep "$measure"
after=$(switches "$companion" voluntary_ctxt_switches)
involuntary=$(( $(switches "$companion" nonvoluntary_ctxt_switches) - involuntary ))
hwm=$(status "$companion" VmHWM)
kill -0 "$companion" 2>/dev/null || { echo "velloran-idle did not keep waiting" >&2; exit 1; }

echo "| velloran-idle waiting, ${measure} s | figure |"
echo "|---|---|"
echo "| threads | $threads |"
echo "| voluntary context switches, all threads | $((after - before)) ($(awk -v n=$((after - before)) -v s="$measure" 'BEGIN { printf "%.2f", n / s }') a second) |"
echo "| involuntary context switches, all threads | $involuntary |"
echo "| peak resident memory (VmHWM) | $(awk -v k="$hwm" 'BEGIN { printf "%.1f", k / 1024 }') MB |"
