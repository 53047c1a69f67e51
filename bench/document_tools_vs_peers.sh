#!/usr/bin/env bash
# The tool commands on eight cores (`taskset -c 0-7`, both sides) against their peers, each
# pair run in turn and the ratio taken pair by pair (median of RUNS pairs):
#   ink_coverage of all 117 pages of GeoTopo at 150 dpi against `gs -sDEVICE=ink_cov -r150`
#                                                       (goal: at least 4 × faster)
#   render_preview of page 1 at 96 dpi against `pdftoppm -r 96 -png`, on five corpus pages
#                                                       (goal: at most 0.6 × its time)
#   bench/document_tools_vs_peers.sh [TUNSEL_DEV] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TUNSEL_CORPUS_DIR:-$here/../../shared/corpus}"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
runs="${2:-5}"
for tool in gs pdftoppm taskset; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# paired_ratio OURS THEIRS: the median over the pairs of our time over theirs; each a command
# (a function here) run on the eight cores.
paired_ratio() {
  local ratios=() i a b
  for ((i = 0; i < runs; i++)); do
    a="$(time_once "$1")"
    b="$(time_once "$2")"
    ratios+=("$(echo "$a / $b" | bc -l)")
  done
  printf '%s\n' "${ratios[@]}" | median_of
}

geo="$corpus/valid/pypdf_GeoTopo-komprimiert.pdf"
ours_coverage() {
  taskset -c 0-7 "$dev" tool ink_coverage \
    "{\"path\": \"$geo\", \"first_page\": 1, \"last_page\": 117, \"dpi\": 150}"
}
gs_coverage() { taskset -c 0-7 gs -q -o - -sDEVICE=ink_cov -r150 "$geo"; }
cov="$(paired_ratio ours_coverage gs_coverage)"
printf 'ink_coverage, 117 pages: %.2f x faster than gs ink_cov (goal: at least 4)\n' \
  "$(echo "1 / $cov" | bc -l)"

ours_preview() {
  taskset -c 0-7 "$dev" tool render_preview \
    "{\"path\": \"$pdf\", \"first_page\": 1, \"last_page\": 1, \"dpi\": 96}"
}
poppler_preview() { taskset -c 0-7 pdftoppm -r 96 -png -f 1 -l 1 "$pdf" "$work/ppm"; }
for page in valid/pdfjs_tracemonkey.pdf standards/pdfjs_issue14297.pdf \
  colour/pdfjs_personwithdog.pdf colour/pdfjs_bug1721218_reduced.pdf colour/pdfjs_devicen.pdf; do
  pdf="$corpus/$page"
  printf 'render_preview %-34s %.2f x the time of pdftoppm (goal: at most 0.6)\n' \
    "$(basename "$pdf")" "$(paired_ratio ours_preview poppler_preview)"
done
