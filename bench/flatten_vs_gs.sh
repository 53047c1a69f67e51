#!/usr/bin/env bash
# The flatten of one A4 CMYK page at 300 dpi by our driver (tunsel-dev flatten-bands, the
# whole machine) and by Ghostscript's pdfimage32 device (a PDF of raster images, the better of
# one rendering thread and eight): the median of 5 runs of each, and the ratio of our time to
# Ghostscript's (below 1 is faster).
#
# usage: bench/flatten_vs_gs.sh [BUILD_DIR]   (default build/release; needs gs on PATH)
# TUNSEL_DEV=PATH times another driver; RUNS=N changes the 5. The page is the one of
# bench/flatten_bench.cpp, written by the flatten benchmark program.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
driver=${TUNSEL_DEV:-$build/tools/tunsel-dev/tunsel-dev}
bench=$build/bench/bench_flatten_bench
runs=${RUNS:-5}

for tool in "$driver" "$bench"; do
  [[ -x $tool ]] || { echo "missing $tool (build first)" >&2; exit 1; }
done
command -v gs >/dev/null || { echo "gs is not on PATH" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=$work/a4.pdf
TUNSEL_FLATTEN_PAGE=$page "$bench" --benchmark_filter='BM_FlattenA4Page300Dpi' >/dev/null 2>&1
[[ -s $page ]] || { echo "the benchmark wrote no page" >&2; exit 1; }

# shellcheck source=bench/median_time.sh
source "$repo/bench/median_time.sh"

gs_args=(-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfimage32 -r300 -sOutputFile="$work/gs.pdf")
g1=$(median_time gs "${gs_args[@]}" "$page")
g8=$(median_time gs -dNumRenderingThreads=8 "${gs_args[@]}" "$page")
best=$(printf '%s\n%s\n' "$g1" "$g8" | sort -g | head -1)
ours=$(median_time "$driver" flatten-bands "$page" --page 1 --dpi 300 --out "$work/ours.pdf")
ratio=$(echo "$ours / $best" | bc -l)

printf 'cores: %s\n' "$(nproc)"
printf '%-10s %9s %9s %9s %9s %7s\n' page gs-1 gs-8 gs-best tunsel ratio
printf '%-10s %9.3f %9.3f %9.3f %9.3f %7.2f\n' a4.pdf "$g1" "$g8" "$best" "$ours" "$ratio"
# Our raster is anti-aliased (exact coverage, 256 levels at every edge) and Ghostscript's is
# not, so its file is smaller; its own anti-aliased raster (16 levels) is shown beside it.
gs "${gs_args[@]/#-sOutputFile=*/-sOutputFile=$work/gs-aa.pdf}" -dGraphicsAlphaBits=4 "$page" \
  >/dev/null 2>&1
printf 'sizes: gs %s bytes, gs anti-aliased %s bytes, tunsel %s bytes\n' \
  "$(stat -c %s "$work/gs.pdf")" "$(stat -c %s "$work/gs-aa.pdf")" "$(stat -c %s "$work/ours.pdf")"
