#!/usr/bin/env bash
# The read-only tools through `tunsel-dev tool` against Ghostscript and poppler on one A4
# corpus page, median of 5 runs each:
#   ink_coverage at 300 dpi against `gs -sDEVICE=inkcov -r300`      (goal: at least 5 × faster)
#   render_separations at 300 dpi against `gs -sDEVICE=tiffsep -sCompression=pack -r300`
#                                                                      (goal: at least 3 × faster)
#   render_preview at 96 dpi against `pdftoppm -r 96 -png`            (goal: no slower)
# and the peak memory of the two renders against tiffsep's (GNU time -v; goal: at most half).
#   bench/tools_vs_gs.sh [TUNSEL_DEV] [PDF] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
pdf="${2:-${TUNSEL_CORPUS_DIR:-$here/../../shared/corpus}/shading/pdfjs_radial_gradients.pdf}"
runs="${3:-5}"
command -v gs > /dev/null || { echo "gs is not installed" >&2; exit 1; }
command -v pdftoppm > /dev/null || { echo "pdftoppm is not installed" >&2; exit 1; }
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
page() { printf '{"path": "%s", "first_page": 1, "last_page": 1, %s}' "$pdf" "$1"; }

ours_cov="$(median_time "$dev" tool ink_coverage "$(page '"dpi": 300')")"
gs_cov="$(median_time gs -q -o - -sDEVICE=inkcov -r300 -dFirstPage=1 -dLastPage=1 "$pdf")"
ours_sep="$(median_time "$dev" tool render_separations "$(page "\"dpi\": 300, \"out_dir\": \"$work/sep\"")")"
gs_sep="$(median_time gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -sCompression=pack -r300 \
  -dFirstPage=1 -dLastPage=1 -sOutputFile="$work/gs%d.tif" "$pdf")"
ours_pre="$(median_time "$dev" tool render_preview "$(page '"dpi": 96')")"
pop_pre="$(median_time pdftoppm -r 96 -png -f 1 -l 1 "$pdf" "$work/ppm")"

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'; }
mem_sep="$(peak_kb "$dev" tool render_separations "$(page "\"dpi\": 300, \"out_dir\": \"$work/sep\"")")"
mem_cov="$(peak_kb "$dev" tool ink_coverage "$(page '"dpi": 300')")"
mem_gs="$(peak_kb gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -sCompression=pack -r300 \
  -dFirstPage=1 -dLastPage=1 -sOutputFile="$work/gs%d.tif" "$pdf")"

ratio() { echo "$1 / $2" | bc -l; }
printf 'ink_coverage: %.3f s   gs inkcov: %.3f s   %.2f x faster (goal: at least 5)\n' \
  "$ours_cov" "$gs_cov" "$(ratio "$gs_cov" "$ours_cov")"
printf 'render_separations: %.3f s   gs tiffsep: %.3f s   %.2f x faster (goal: at least 3)\n' \
  "$ours_sep" "$gs_sep" "$(ratio "$gs_sep" "$ours_sep")"
printf 'render_preview: %.3f s   pdftoppm: %.3f s   %.2f x as fast (goal: at least 1)\n' \
  "$ours_pre" "$pop_pre" "$(ratio "$pop_pre" "$ours_pre")"
printf 'peak memory: render_separations %d KB, ink_coverage %d KB, gs tiffsep %d KB (goal: at most %d KB)\n' \
  "$mem_sep" "$mem_cov" "$mem_gs" "$((mem_gs / 2))"
