#!/usr/bin/env bash
# Where a running `Velloran /s` and its X server spend their time, on Xvfb:
#  1. perf samples both processes for 10 s and lists their hottest symbols,
#     with each one's user and system CPU share;
#  2. callgrind runs Velloran for 20 s and counts, over the whole process,
#     paint events against area fills of the raster engine (any fill the
#     toolkit added before the paint handler's own would show here) and the
#     share of all instructions spent inside the paint handler.
# Reports only.
#
#   bench/profile.sh [WIDTHxHEIGHT]      default 1920x1080
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1920x1080}
build=$(bench/build.sh)

work=$(mktemp -d)
chmod 700 "$work"
xpid=
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The saver runs from a folder of its own, so no settings file applies.
cp "$build/Velloran" "$work/"
exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 "${size}x24" 2>/dev/null)
xpid=$!
read -r number <&3
export DISPLAY=":$number" DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work
tick=$(getconf CLK_TCK)
cpu() { awk '{ sub(/.*\) /, ""); print $12, $13 }' "/proc/$1/stat"; }

echo "Profile of Velloran /s on Xvfb ${size}, $(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)"

"$work/Velloran" /s >/dev/null 2>&1 &
app=$!
sleep 3
read -r au0 as0 < <(cpu "$app"); read -r xu0 xs0 < <(cpu "$xpid")
perf record -q -o "$work/app.data" -p "$app" -- sleep 10 >/dev/null 2>&1 &
recorder=$!
perf record -q -o "$work/x.data" -p "$xpid" -- sleep 10 >/dev/null 2>&1
wait "$recorder" || true
read -r au1 as1 < <(cpu "$app"); read -r xu1 xs1 < <(cpu "$xpid")
kill "$app"; wait "$app" 2>/dev/null || true
app=

share() { awk -v t="$1" -v k="$tick" 'BEGIN { printf "%.1f", 100 * t / k / 10 }'; }
for who in app x; do
    if [ "$who" = app ]; then
        echo; echo "Velloran: user $(share $((au1 - au0))) %, system $(share $((as1 - as0))) % of a core (about 10 s)"
    else
        echo; echo "X server: user $(share $((xu1 - xu0))) %, system $(share $((xs1 - xs0))) % of a core (about 10 s)"
    fi
    echo
    perf report -i "$work/$who.data" --no-children --sort dso,sym --stdio 2>/dev/null |
        grep -E '^ +[0-9.]+%' | head -12 || true
done

echo
echo "Callgrind, 20 s of the whole Velloran process:"
(cd "$work" && timeout 20 valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    "$work/Velloran" /s >/dev/null 2>&1) || true
callgrind_annotate --tree=caller --inclusive=yes --threshold=100 "$work/cg.out" 2>/dev/null >"$work/tree"
callgrind_annotate --inclusive=yes --threshold=100 "$work/cg.out" 2>/dev/null >"$work/flat"
# In a caller tree each function's line (marked *) follows the lines of its
# callers (marked <), each with its call count as (Nx).
calls() {
    awk -v pattern="$1" '
        /  < / { if (match($0, /\(([0-9,]+)x\)/)) { c = substr($0, RSTART + 1, RLENGTH - 3); gsub(/,/, "", c); pending += c } next }
        /  \* / { if (index($0, pattern)) total += pending; pending = 0; next }
        { pending = 0 }
        END { print total + 0 }' "$work/tree"
}
paints=$(calls 'QtRain::paintEvent(QPaintEvent*)')
fills=$(calls 'QRasterPaintEngine::fillRect(QRectF const&, QSpanData*)')
backgrounds=$(calls 'QWidgetPrivate::paintBackground(')
total=$(awk '/PROGRAM TOTALS/ { gsub(/,/, "", $1); print $1; exit }' "$work/flat")
inpaint=$(awk '/QtRain::paintEvent\(QPaintEvent\*\) \[/ { gsub(/,/, "", $1); print $1; exit }' "$work/flat")
echo
echo "| paint events | raster area fills | background paints | instructions in the paint handler |"
echo "|---|---|---|---|"
awk -v p="$paints" -v f="$fills" -v b="$backgrounds" -v t="$total" -v i="${inpaint:-0}" \
    'BEGIN { printf "| %d | %d | %d | %.1f %% of %.0f |\n", p, f, b, t ? 100 * i / t : 0, t }'
