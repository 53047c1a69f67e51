#!/usr/bin/env bash
# The desktop viewer's time to a sharp view of an A4 CMYK page (`tunsel --bench`, its "sharp
# ms" column: the whole-page image plus the tiles of a centred 1600 x 1000 view) against
# `mutool draw -r DPI -o /dev/null` of the page at each row's resolution. For a tiled row
# mutool's time is scaled by the share of the page the rendered tiles cover (the view's tiles
# and the ring around them), since the viewer renders only those. Median of 5 runs of each; the goal is a ratio ours / mutool of at most 1.0 on
# every row.
#
# usage: bench/viewer_vs_mutool.sh [BUILD_DIR]   (default build/release; needs mutool)
# TUNSEL=PATH times another program; RUNS=N changes the 5; SCALE=X the display scale (1).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
program=${TUNSEL:-$build/app/tunsel}
runs=${RUNS:-5}
scale=${SCALE:-1}
[[ -x $program ]] || { echo "missing $program (build first)" >&2; exit 1; }
command -v mutool >/dev/null || { echo "mutool is not on PATH" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A flyer-like A4 page in DeviceCMYK: tinted panels, a fan of stroked rays, rings of dots
# and a block of outlined wedges, all drawn with process inks only.
python3 - "$work/a4.pdf" "$repo/bench" <<'PY'
import math, sys
sys.path.insert(0, sys.argv[2])
from bench_pages import stream, write_pdf
ops = []
for row in range(12):
    for col in range(8):
        c, m, y, k = (col / 8, row / 12, ((row + col) % 5) / 5, ((row * col) % 3) / 6)
        ops.append("%.3f %.3f %.3f %.3f k %.1f %.1f 70 66 re f" % (c, m, y, k, 8 + col * 73, 20 + row * 68))
for i in range(720):
    a = math.radians(i / 2)
    ops.append("%.3f 0.2 %.3f 0 K 0.4 w 297.6 421 m %.2f %.2f l S"
               % (i / 720, 1 - i / 720, 297.6 + 380 * math.cos(a), 421 + 380 * math.sin(a)))
for ring in range(1, 25):
    for j in range(ring * 6):
        a = 2 * math.pi * j / (ring * 6)
        x, y = 297.6 + ring * 11 * math.cos(a), 421 + ring * 11 * math.sin(a)
        ops.append("0 %.3f 0.9 0.05 k %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f l f"
                   % (ring / 25, x, y, x + 4, y + 2, x + 4, y - 2, x, y - 3, x - 2, y))
content = "\n".join(ops)
objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 4 0 R >>",
        4: stream(content)}
write_pdf(sys.argv[1], objs)
PY

# shellcheck source=bench/median_time.sh
source "$repo/bench/median_time.sh"

for ((i = 0; i < runs; i++)); do
  "$program" --bench "$work/a4.pdf" --scale "$scale" >"$work/bench-$i.txt"
done

printf 'cores: %s\n' "$(nproc)"
printf 'load: %s\n' "$(uptime | sed 's/.*load average: //')"
printf 'page: A4 CMYK vector art, display scale %s, median of %s runs\n' "$scale" "$runs"
printf '%5s %6s %6s %10s %10s %7s\n' zoom dpi tiles "tunsel ms" "mutool ms" ratio
worst=0
for row in 1 2 3 4; do
  # Fields of a table row: zoom% dpi w x h ow x oh ms tiles ms MB exact sharp.
  read -r zoom dpi width height tiles < <(awk -v n=$((row + 3)) 'NR == n {print $1, $2, $3, $5, $10}' "$work/bench-0.txt")
  ours=$(for ((i = 0; i < runs; i++)); do awk -v n=$((row + 3)) 'NR == n {print $NF}' "$work/bench-$i.txt"; done | median_of)
  seconds=$(median_time mutool draw -q -r "$dpi" -o /dev/null "$work/a4.pdf" 1)
  # The share of the page the rendered tiles cover (their bytes / 4 pixels; 1 untiled).
  share=$(awk -v n=$((row + 3)) -v w="$width" -v h="$height" -v t="$tiles" \
    'NR == n {print (t == 0) ? 1 : $12 * 262144 / (w * h)}' "$work/bench-0.txt")
  theirs=$(echo "$seconds * 1000 * $share" | bc -l)
  ratio=$(echo "$ours / $theirs" | bc -l)
  printf '%5s %6s %6s %10.0f %10.0f %7.2f\n' "$zoom" "$dpi" "$tiles" "$ours" "$theirs" "$ratio"
  if (($(echo "$ratio > $worst" | bc -l))); then worst=$ratio; fi
done
printf 'worst ratio tunsel / mutool: %.2f (goal: at most 1.0 on every row)\n' "$worst"
