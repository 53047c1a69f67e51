#!/usr/bin/env bash
# The die-line finder on line art, median of 5 runs each:
#   a one-page PDF of 10^6 strokes through find_cut_lines, against `mutool draw -F trace` and
#   `gs -sDEVICE=bbox` (goal: no slower than the faster of the two, peak memory at most mutool's)
#   a 50 MB line-art EPS measured by find_cut_lines, against `gs -dNODISPLAY -dBATCH`
#   (goal: at most a tenth of its time)
#   bench/die_lines_bench.sh [TUNSEL_DEV] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
runs="${2:-5}"
for tool in gs mutool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 10^6 short diagonal strokes over a 600 x 600 pt page, each its own path.
python3 "$here/../tools/tunsel-dev/tests/one_page_pdf.py" "$work/strokes.pdf" "0 0 600 600" \
  "@repeat 1000000 1 1 m 3 4 l S\n" flate
# About 50 MB of PostScript line art: squares stroked one by one.
python3 - "$work/art.eps" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 600 600\n")
    line = "10 10 moveto 50 10 lineto 50 50 lineto 10 50 lineto closepath stroke\n"
    f.write(line * (50_000_000 // len(line)))
    f.write("showpage\n")
PY
find_cut_lines() { printf '{"path": "%s"}' "$1"; }
ours_pdf="$(median_time "$dev" tool find_cut_lines "$(find_cut_lines "$work/strokes.pdf")")"
mutool_pdf="$(median_time mutool draw -F trace -o /dev/null "$work/strokes.pdf")"
gs_pdf="$(median_time gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox "$work/strokes.pdf")"
ours_eps="$(median_time "$dev" tool find_cut_lines "$(find_cut_lines "$work/art.eps")")"
gs_eps="$(median_time gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dSAFER "$work/art.eps")"

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
mem_ours="$(peak_kb "$dev" tool find_cut_lines "$(find_cut_lines "$work/strokes.pdf")")"
mem_mutool="$(peak_kb mutool draw -F trace -o /dev/null "$work/strokes.pdf")"

printf '10^6 strokes: find_cut_lines %.3f s   mutool trace %.3f s   gs bbox %.3f s\n' \
  "$ours_pdf" "$mutool_pdf" "$gs_pdf"
printf '10^6 strokes peak memory: find_cut_lines %d KB   mutool trace %d KB\n' \
  "$mem_ours" "$mem_mutool"
printf '50 MB EPS: find_cut_lines %.3f s   gs %.3f s   %.1f x faster (goal: at least 10)\n' \
  "$ours_eps" "$gs_eps" "$(echo "$gs_eps / $ours_eps" | bc -l)"
