#!/usr/bin/env bash
# A long run of `Velloran /s` on Xvfb at 1920x1080: does memory creep?
#
# Starts the saver, then at the end of every minute reads its VmRSS and
# RssAnon from /proc and counts the frames that reached the screen in that
# minute (bench/damagecounter.cpp, so that a saver that stopped drawing cannot
# pass for one that holds steady). At the end it prints the growth from the
# first minute to the last against a budget of 1 MB. Reports only: it never
# fails on a figure, but says plainly when the budget is broken or the saver
# died.
#
#   bench/soak.sh                        10 minutes, single-colour rain
#   VELLORAN_SOAK_MINUTES=2 VELLORAN_SOAK_RAINBOW=1 bench/soak.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bench/build.sh)

minutes=${VELLORAN_SOAK_MINUTES:-10}
size=${VELLORAN_SOAK_SIZE:-1920x1080}
budget_kb=1024
ini=$build/Velloran.ini
work=$(mktemp -d)
xpid= app= counter=
cleanup() {
    for pid in $app $counter $xpid; do kill "$pid" 2>/dev/null || true; done
    rm -f "$ini"
    rm -rf "$work"
}
trap cleanup EXIT
chmod 700 "$work"

status() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 "${size}x24" 2>"$work/xvfb.log")
xpid=$!
read -r number <&3
export DISPLAY=":$number"

rm -f "$ini"
mode=colour
if [ -n "${VELLORAN_SOAK_RAINBOW:-}" ]; then
    printf '[General]\nrainbow=true\n' >"$ini"
    mode=rainbow
fi

"$build/bench/velloran_damagecounter" >"$work/damage" 2>/dev/null &
counter=$!
for _ in $(seq 100); do [ -s "$work/damage" ] && break; sleep 0.05; done
DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb \
    "$build/Velloran" /s >"$work/velloran.log" 2>&1 &
app=$!

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores;" \
    "$(uname -sr); Qt $(bench/qtversion.sh "$build"); Xvfb $(dpkg-query -W -f='${Version}' xvfb)"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Velloran /s, $mode rain, $size, $minutes minutes"
echo
echo "| minute | VmRSS kB | RssAnon kB | frames in the minute |"
echo "|---|---|---|---|"

first_rss= first_anon= rss= anon= died=
start=$(date +%s)
for minute in $(seq "$minutes"); do
    # Sleep to the minute mark measured from the start, so that slow reads
    # do not stretch the run.
    sleep $((start + 60 * minute - $(date +%s)))
    if ! kill -0 "$app" 2>/dev/null; then
        died=$minute
        break
    fi
    rss=$(status "$app" VmRSS)
    anon=$(status "$app" RssAnon)
    now=$(date +%s%N)
    # Damage reports closer than 4 ms are one frame.
    frames=$(awk -v from="$((now - 60000000000))" -v to="$now" '
        $1 == "ready" { next }
        { if (last && $1 - last < 4e6) { last = $1; next } last = $1
          if ($1 > from && $1 <= to) n++ }
        END { print n + 0 }' "$work/damage")
    [ -z "$first_rss" ] && first_rss=$rss first_anon=$anon
    echo "| $minute | $rss | $anon | $frames |"
done

echo
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$died" ]; then
    echo "Velloran ended before minute $died; its output:"
    cat "$work/velloran.log"
elif [ -n "$first_rss" ]; then
    grow_rss=$((rss - first_rss))
    grow_anon=$((anon - first_anon))
    verdict="within"
    [ "$grow_rss" -ge "$budget_kb" ] || [ "$grow_anon" -ge "$budget_kb" ] && verdict="OVER"
    echo "Growth from minute 1 to minute $minutes: VmRSS $grow_rss kB, RssAnon $grow_anon kB" \
        "($verdict the budget of $budget_kb kB)"
fi
