#!/usr/bin/env bash
# What velloran-idle costs while it waits, on each of its sources of
# idleness, side by side in one run: GNOME's idle monitor (headless mutter
# on a private session bus), the Wayland idle protocols (kwin_wayland
# --virtual for ext_idle_notifier_v1, headless sway for org_kde_kwin_idle,
# or for ext_idle_notifier_v1 from sway 1.8 on: each row names the one the
# companion bound) and the X server's IDLETIME (a plain Xvfb). On each, the companion waits
# with a delay far longer than the run (10 minutes), so it only waits.
# After a second to settle, its voluntary context switches (each one a
# wake-up), summed over its threads, are counted from /proc over the
# measuring window, and its peak resident memory (VmHWM) is read at the
# end. Prints a Markdown table. Reports only: it never fails on a figure;
# a source whose desktop did not start here is reported as such.
#
#   bench/idle.sh                      10 s of waiting on each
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
chmod 711 "$work"

status() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
# Summed over all its threads (Qt D-Bus and GLib read on threads of their own).
switches() { cat /proc/"$1"/task/*/status | awk -v k="$2:" '$1 == k { n += $2 } END { print n }'; }
# until SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; false when SECONDS pass first.
until_true() {
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do "$@" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
bus_has() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true; }

export HOME=$work XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" 2>/dev/null &
pids+=($!)
until_true 10 test -S "$work/bus"

rows=()
# measure NAME ENV...: runs the companion with ENV added, and adds its row.
measure() {
    local name=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY "$@" "$build/velloran-idle" --after 10m 2>"$work/companion.log" &
    local companion=$!
    pids+=("$companion")
    sleep 1
    if ! kill -0 "$companion" 2>/dev/null; then
        rows+=("| $name | did not start: $(head -c 200 "$work/companion.log") | | | |")
        return
    fi
    local threads before after involuntary hwm
    threads=$(ls /proc/"$companion"/task | wc -l)
    before=$(switches "$companion" voluntary_ctxt_switches)
    involuntary=$(switches "$companion" nonvoluntary_ctxt_switches)
    sleep "$measure"
    after=$(switches "$companion" voluntary_ctxt_switches)
    involuntary=$(($(switches "$companion" nonvoluntary_ctxt_switches) - involuntary))
    hwm=$(status "$companion" VmHWM)
    if ! kill -0 "$companion" 2>/dev/null; then
        rows+=("| $name | did not keep waiting | | | |")
        return
    fi
    kill "$companion"
    wait "$companion" 2>/dev/null || true
    rows+=("| $name | $threads | $((after - before)) ($(awk -v n=$((after - before)) -v s="$measure" \
        'BEGIN { printf "%.2f", n / s }') a second) | $involuntary | $(awk -v k="$hwm" \
        'BEGIN { printf "%.1f", k / 1024 }') MiB |")
}
# protocol ENV...: the Wayland idle protocol the companion binds with ENV
# added (it takes ext_idle_notifier_v1 where both are offered, and sway 1.8
# and later offer it), read from the requests it logs with WAYLAND_DEBUG in
# a short start of its own (interface@id before libwayland 1.23, then
# interface#id), so that the measured one runs as usual.
protocol() {
    env -u DISPLAY "$@" WAYLAND_DEBUG=client timeout 2 "$build/velloran-idle" --after 10m 2>&1 >/dev/null |
        grep -o -m 1 -E '(ext_idle_notifier_v1|org_kde_kwin_idle)[@#][0-9]+\.get_idle' | sed 's/[@#].*//' || true
}
# stop PID: ends a desktop before the next one starts.
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# GNOME's idle monitor.
mutter --headless --wayland --no-x11 --wayland-display=velloran-bench --virtual-monitor 1280x720 \
    >"$work/mutter.log" 2>&1 &
desktop=$!
pids+=("$desktop")
if until_true 30 bus_has org.gnome.Mutter.IdleMonitor; then
    measure "GNOME's idle monitor (mutter $(mutter --version | awk 'NR == 1 { print $NF }'))" WAYLAND_DISPLAY=velloran-bench
else
    rows+=("| GNOME's idle monitor (mutter) | mutter did not start | | | |")
fi
stop "$desktop"

# ext_idle_notifier_v1: KWin. Its file capability cannot be granted where
# the bounding set lacks it; a copy without it runs under the same name.
kwin=$(command -v kwin_wayland)
if ! "$kwin" --version >/dev/null 2>&1; then
    mkdir -p "$work/bin" && cp "$kwin" "$work/bin/kwin_wayland" && kwin=$work/bin/kwin_wayland
fi
"$kwin" --virtual --socket velloran-kwin --width 1280 --height 720 --no-lockscreen --no-global-shortcuts \
    --no-kactivities >"$work/kwin.log" 2>&1 &
desktop=$!
pids+=("$desktop")
if until_true 30 test -S "$XDG_RUNTIME_DIR/velloran-kwin"; then
    # As in a Plasma session: the companion also reads and watches KDE's
    # lock delay.
    with=(WAYLAND_DISPLAY=velloran-kwin XDG_CURRENT_DESKTOP=KDE)
    measure "$(protocol "${with[@]}") (kwin_wayland $("$kwin" --version 2>/dev/null | awk '{ print $NF }'), KDE session)" "${with[@]}"
else
    rows+=("| kwin_wayland | did not start | | | |")
fi
stop "$desktop"

# org_kde_kwin_idle: sway, which refuses to run as root, so as nobody.
sway_runtime=$work/sway
mkdir -m 700 "$sway_runtime"
sway=(sway)
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$sway_runtime"
    sway=(setpriv --reuid=nobody --regid=nogroup --clear-groups sway)
fi
env XDG_RUNTIME_DIR="$sway_runtime" HOME="$sway_runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman "${sway[@]}" --config /dev/null >"$work/sway.log" 2>&1 &
desktop=$!
pids+=("$desktop")
if until_true 30 compgen -G "$sway_runtime/wayland-*[0-9]" >/dev/null; then
    with=(WAYLAND_DISPLAY="$(compgen -G "$sway_runtime/wayland-*[0-9]" | head -n 1)")
    measure "$(protocol "${with[@]}") (sway $(sway --version | awk '{ print $NF }'))" "${with[@]}"
else
    rows+=("| sway | did not start | | | |")
fi
stop "$desktop"

# The X server's IDLETIME, on a plain X server with no desktop.
exec 3< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x720x24 2>/dev/null)
desktop=$!
pids+=("$desktop")
read -r number <&3
measure "IDLETIME (Xvfb)" DISPLAY=":$number"
stop "$desktop"

echo "| velloran-idle waiting, ${measure} s | threads | voluntary context switches, all threads | involuntary | peak resident memory (VmHWM) |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
