#!/usr/bin/env bash
# Whole-process cost of `Velloran /s` on a real X server, next to three
# xscreensaver hacks in the same Xvfb, at 1920x1080 and 3840x2160.
#
# For each program: start it, let it run for a warm-up, then for a measuring
# window read from /proc the CPU time of the program and of the X server (as
# a percentage of one core), count the frames that reach the screen (through
# the X server's DAMAGE extension: bench/damagecounter.cpp watches the root
# window from outside, so the program runs unchanged), and read its peak RSS
# and anonymous memory. Prints Markdown tables. Reports only: it never fails
# on a figure.
#
# Start-up is also timed on its own: every program is started several times
# at 1920x1080, the programs taking turns, and the median time from launch to
# the first frame on screen is compared with each peer's.
#
#   bench/process.sh                 20 s per program after a 12 s warm-up
#   VELLORAN_BENCH_SECONDS=10 VELLORAN_BENCH_WARMUP=3 bench/process.sh
#   VELLORAN_BENCH_STARTS=9          starts per program for the start-up table (7)
#   VELLORAN_BENCH_BEFORE=path/to/an/older/Velloran bench/process.sh
#                                    also measures that executable (single colour),
#                                    as "velloran-before", in the same run
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bench/build.sh)

measure=${VELLORAN_BENCH_SECONDS:-20}
# xmatrix needs about 10 s to fill a 4K screen and only then costs its full price.
warmup=${VELLORAN_BENCH_WARMUP:-12}
starts=${VELLORAN_BENCH_STARTS:-7}
sizes=(1920x1080 3840x2160)
hacks=/usr/libexec/xscreensaver
peers=(fiberlamp xmatrix fuzzyflakes)
tick=$(getconf CLK_TCK)
work=$(mktemp -d)
ini=$build/Velloran.ini
xpid=
cleanup() {
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    rm -f "$ini"
    rm -rf "$work"
}
trap cleanup EXIT
chmod 700 "$work"
before=
if [ -n "${VELLORAN_BENCH_BEFORE:-}" ]; then
    # A folder of its own, so that no Velloran.ini of this run lies beside it.
    mkdir "$work/before"
    before=$work/before/Velloran
    cp "$VELLORAN_BENCH_BEFORE" "$before"
fi

# CPU ticks (user + system) of a process; fields after the ")" of its name.
ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
status() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

start_x() {
    exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 "$1x24" 2>"$work/xvfb.log")
    xpid=$!
    local number
    read -r number <&3
    export DISPLAY=":$number"
}

stop_x() {
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
    xpid=
    exec 3<&-
}

# run NAME COMMAND...: one measured run; appends a line to $work/results:
# size name app% x% fps p99_ms max_ms first_frame_ms VmHWM_kB RssAnon_kB RssShmem_kB
run() {
    local name=$1
    shift
    "$build/bench/velloran_damagecounter" >"$work/damage" 2>/dev/null &
    local counter=$!
    for _ in $(seq 100); do [ -s "$work/damage" ] && break; sleep 0.05; done
    local launched
    launched=$(date +%s%N)
    DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb \
        "$@" >"$work/$name.log" 2>&1 &
    local app=$!
    sleep "$warmup"
    local a0 x0 t0 a1 x1 t1 hwm anon shmem
    t0=$(date +%s%N); a0=$(ticks "$app"); x0=$(ticks "$xpid")
    sleep "$measure"
    t1=$(date +%s%N); a1=$(ticks "$app"); x1=$(ticks "$xpid")
    hwm=$(status "$app" VmHWM); anon=$(status "$app" RssAnon); shmem=$(status "$app" RssShmem)
    kill "$app" "$counter" 2>/dev/null || true
    wait "$app" "$counter" 2>/dev/null || true

    # Damage reports closer than 4 ms are one frame (a frame may arrive as
    # more than one request); frames are 25 ms apart.
    awk -v t0="$t0" -v t1="$t1" -v launched="$launched" -v a="$((a1 - a0))" -v x="$((x1 - x0))" \
        -v tick="$tick" -v size="$size" -v name="$name" -v hwm="$hwm" -v anon="$anon" -v shmem="$shmem" '
        $1 == "ready" { next }
        {
            if (!first && $1 > launched) first = $1
            if (last && $1 - last < 4e6) { last = $1; next }
            if ($1 >= t0 && $1 <= t1) {
                if (prev) gaps[n++] = ($1 - prev) / 1e6
                frames++
                prev = $1
            }
            last = $1
        }
        END {
            wall = (t1 - t0) / 1e9
            for (i = 1; i < n; ++i) {  # insertion sort: plain awk has no asort
                g = gaps[i]
                for (j = i - 1; j >= 0 && gaps[j] > g; --j) gaps[j + 1] = gaps[j]
                gaps[j + 1] = g
            }
            p99 = n ? gaps[int(0.99 * (n - 1))] : 0
            printf "%s %s %.1f %.1f %.1f %.1f %.1f %.0f %d %d %d\n", size, name,
                   100 * a / tick / wall, 100 * x / tick / wall, frames / wall, p99, n ? gaps[n - 1] : 0,
                   first ? (first - launched) / 1e6 : -1, hwm, anon, shmem
        }' "$work/damage" >>"$work/results"
}

# first_frame COMMAND...: starts the program, prints the milliseconds from
# launch to the first damage report after it (-1 if none came within 10 s),
# then ends it.
first_frame() {
    "$build/bench/velloran_damagecounter" >"$work/damage" 2>/dev/null &
    local counter=$!
    for _ in $(seq 100); do [ -s "$work/damage" ] && break; sleep 0.05; done
    local launched first=
    launched=$(date +%s%N)
    DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb "$@" >/dev/null 2>&1 &
    local app=$!
    for _ in $(seq 400); do
        first=$(awk -v launched="$launched" '$1 != "ready" && $1 > launched { print $1; exit }' "$work/damage")
        [ -n "$first" ] && break
        sleep 0.025
    done
    kill "$app" "$counter" 2>/dev/null || true
    wait "$app" "$counter" 2>/dev/null || true
    # Let the server finish tearing the window down before the next launch.
    sleep 0.5
    if [ -n "$first" ]; then echo $(((first - launched) / 1000000)); else echo -1; fi
}

{
    echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
        "$(free -g | awk '/Mem:/ { print $2 }') GiB; $(uname -sr); Qt $(bench/qtversion.sh "$build");" \
        "Xvfb $(dpkg-query -W -f='${Version}' xvfb); xscreensaver $(dpkg-query -W -f='${Version}' xscreensaver-data)"
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "Each program: ${warmup} s warm-up, then ${measure} s measured; start-up: ${starts} starts each at 1920x1080, in turns."
} >"$work/header"

# The in-process cost of the same frames, for the whole-process ratio.
"$build/bench/velloran_framebench" --sizes 1920x1080 --frames 100 --warmup-ms 500 >"$work/inprocess" 2>/dev/null

# Start-up first, on an X server of its own: round after round, each program
# once, so that changes in the machine's load touch all of them alike.
start_x 1920x1080
rm -f "$ini"
for round in $(seq "$starts"); do
    echo "velloran $(first_frame "$build/Velloran" /s)" >>"$work/starts"
    [ -z "$before" ] || echo "velloran-before $(first_frame "$before" /s)" >>"$work/starts"
    for peer in "${peers[@]}"; do
        echo "$peer $(first_frame "$hacks/$peer" -root)" >>"$work/starts"
    done
done
stop_x

for size in "${sizes[@]}"; do
    start_x "$size"
    rm -f "$ini"
    run velloran-colour "$build/Velloran" /s
    [ -z "$before" ] || run velloran-before "$before" /s
    printf '[General]\nrainbow=true\n' >"$ini"
    run velloran-rainbow "$build/Velloran" /s
    rm -f "$ini"
    for peer in "${peers[@]}"; do
        run "$peer" "$hacks/$peer" -root
    done
    stop_x
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$work/header"

cat "$work/header"
echo
echo "| size | program | app CPU % | X server CPU % | app + X % | fps | p99 frame gap ms | max gap ms | first frame ms | VmHWM MB | RssAnon MB | RssShmem MB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
awk '{
    # Frames are counted for Velloran only: the hacks draw a frame in many requests.
    fps = gap = worst = "-"
    if ($2 ~ /^velloran/) { fps = sprintf("%.1f", $5); gap = sprintf("%.1f", $6); worst = sprintf("%.1f", $7) }
    first = ($8 < 0) ? "-" : $8
    printf "| %s | %s | %.1f | %.1f | %.1f | %s | %s | %s | %s | %.1f | %.1f | %.1f |\n", $1, $2, $3, $4, $3 + $4,
           fps, gap, worst, first, $9 / 1024, $10 / 1024, $11 / 1024
}' "$work/results"

echo
echo "Velloran relative to each peer (below 1 is cheaper than the peer):"
echo
echo "| size | Velloran mode | peer | app CPU ratio | app + X CPU ratio |"
echo "|---|---|---|---|---|"
awk '{ app[$1 " " $2] = $3; sum[$1 " " $2] = $3 + $4; if ($2 !~ /^velloran/) peer[$2] = 1; size[$1] = 1 }
    END {
        n = split("1920x1080 3840x2160", order, " ")
        for (i = 1; i <= n; ++i) for (m = 1; m <= 2; ++m) {
            mode = m == 1 ? "colour" : "rainbow"
            v = order[i] " velloran-" mode
            if (!(v in app)) continue
            for (p in peer) {
                k = order[i] " " p
                appRatio = (app[k] > 0) ? app[v] / app[k] : 0
                sumRatio = (sum[k] > 0) ? sum[v] / sum[k] : 0
                printf "| %s | %s | %s | %.2f | %.2f |\n", order[i], mode, p, appRatio, sumRatio
            }
        }
    }' "$work/results"

echo
echo "Whole process against the in-process cost of the same 40 frames a second (1920x1080):"
echo
echo "| mode | in-process paint median us | in-process at 40 fps, % of a core | app + X % | ratio |"
echo "|---|---|---|---|---|"
awk 'FNR == NR { if ($3 == "paint") median[$2] = $5; next }
    $1 == "1920x1080" && ($2 == "velloran-colour" || $2 == "velloran-rainbow") {
        mode = substr($2, 10)
        inproc = median[mode] * 40 / 1e4
        ratio = ($3 + $4) / inproc
        printf "| %s | %.0f | %.1f | %.1f | %.2f |\n", mode, median[mode], inproc, $3 + $4, ratio
    }' "$work/inprocess" "$work/results"

echo
echo "Start-up at 1920x1080, launch to first frame on screen, ${starts} starts each (median, fastest and slowest):"
echo
echo "| program | starts with a frame | median ms | min ms | max ms |"
echo "|---|---|---|---|---|"
sort -k1,1 -k2,2n "$work/starts" | awk '
    $2 < 0 { next }
    { t[$1, n[$1]++] = $2 }
    END {
        for (p in n) {
            k = n[p]
            median[p] = (k % 2) ? t[p, int(k / 2)] : (t[p, k / 2 - 1] + t[p, k / 2]) / 2
            printf "| %s | %d | %.0f | %d | %d |\n", p, k, median[p], t[p, 0], t[p, k - 1] | "sort"
        }
        close("sort")
        print ""
        print "Velloran'"'"'s median first frame over each peer'"'"'s (below 1 is faster than the peer):"
        print ""
        print "| Velloran | peer | first-frame ratio |"
        print "|---|---|---|"
        for (v in n) if (v ~ /^velloran/)
            for (p in n) if (p !~ /^velloran/)
                printf "| %s | %s | %.2f |\n", v, p, median[v] / median[p] | "sort"
        close("sort")
    }'
