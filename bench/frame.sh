#!/usr/bin/env bash
# Cost of one Velloran frame, in-process, at 1920x1080 and 3840x2160, in
# single-colour and rainbow mode: wall time per frame (paced at 40 frames a
# second, as the saver runs) and instructions per frame under callgrind, for
# the real paint path, the black fill alone (the floor) and the drops alone.
# Prints Markdown tables. Reports only: it never fails on a figure.
#
#   bench/frame.sh                  200 timed frames, 20 counted frames per path
#   VELLORAN_BENCH_FRAMES=400 VELLORAN_BENCH_CG_FRAMES=20 bench/frame.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(bench/build.sh)

frames=${VELLORAN_BENCH_FRAMES:-200}
cgframes=${VELLORAN_BENCH_CG_FRAMES:-20}
bench=$build/bench/velloran_framebench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$work
chmod 700 "$work"

echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores;" \
    "$(uname -sr); Qt $(bench/qtversion.sh "$build"); valgrind $(valgrind --version | sed 's/valgrind-//')"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"

"$bench" --frames "$frames" >"$work/timed" 2>/dev/null
(cd "$work" && valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.%p" \
    "$bench" --frames "$cgframes" >/dev/null 2>"$work/valgrind.log")
# One dump per path; its trigger line carries "WxH mode path frames".
for dump in "$work"/cg.*.*; do
    awk '/^desc: Trigger: Client Request:/ { label = $5 " " $6 " " $7 " " $8 }
         /^totals:/ { total = $2 }
         END { split(label, f, " "); printf "%s %s %s %.0f\n", f[1], f[2], f[3], total / f[4] }' "$dump"
done >"$work/instructions"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Timed: $frames frames per path, one path per 25 ms tick in turns; callgrind: $cgframes frames per path."

echo
echo "Wall time per frame, microseconds (median, 10th and 90th percentile):"
echo
echo "| size | mode | paint median | paint p10-p90 | fill median | fill p10-p90 | drops median | drops p10-p90 | paint at 40 fps, % of a core |"
echo "|---|---|---|---|---|---|---|---|---|"
awk '{ key = $1 " " $2; med[key, $3] = $5; lo[key, $3] = $6; hi[key, $3] = $7; if (!(key in seen)) { seen[key] = 1; order[n++] = key } }
    END {
        for (i = 0; i < n; ++i) {
            k = order[i]; split(k, f, " ")
            printf "| %s | %s | %.0f | %.0f-%.0f | %.0f | %.0f-%.0f | %.0f | %.0f-%.0f | %.1f |\n", f[1], f[2],
                   med[k, "paint"], lo[k, "paint"], hi[k, "paint"], med[k, "fill"], lo[k, "fill"], hi[k, "fill"],
                   med[k, "drops"], lo[k, "drops"], hi[k, "drops"], med[k, "paint"] * 40 / 1e4
        }
    }' "$work/timed"

echo
echo "Instructions per frame under callgrind (paint / (fill + drops) is the toolkit's share; 1.00 means none):"
echo
echo "| size | mode | paint | fill | drops | paint / (fill + drops) |"
echo "|---|---|---|---|---|---|"
sort "$work/instructions" | awk '{ key = $1 " " $2; ir[key, $3] = $4; if (!(key in seen)) { seen[key] = 1; order[n++] = key } }
    END {
        for (i = 0; i < n; ++i) {
            k = order[i]; split(k, f, " ")
            alone = ir[k, "fill"] + ir[k, "drops"]
            ratio = (alone > 0) ? ir[k, "paint"] / alone : 0
            printf "| %s | %s | %d | %d | %d | %.3f |\n", f[1], f[2], ir[k, "paint"], ir[k, "fill"], ir[k, "drops"], ratio
        }
    }'
