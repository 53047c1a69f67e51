#!/usr/bin/env bash
# Peak memory of the separations export at 300 dpi (every ink, the composite, PackBits) on one
# core (`taskset -c 0`) and on eight (`taskset -c 0-7`) against Ghostscript's tiffsep of the
# same page: the median peak resident size of RUNS runs each, on the pages of
# bench/separations_vs_peers.sh and more of the shared corpus (27 pages).
# Goals: ours/gs at most 1.2 on the median page and at most 1.5 on every page; eight cores
# within 20 % of one core.
#
# usage: bench/separations_memory_vs_gs.sh [BUILD_DIR]   (default build/release; needs gs,
# taskset and GNU time at /usr/bin/time). TUNSEL_DEV=PATH measures another driver.
set -euo pipefail

peer_tools=(gs taskset)
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"
[[ -x /usr/bin/time ]] || { echo "GNU time is not at /usr/bin/time" >&2; exit 1; }

# file, page
pages=(
  "$corpus/valid/pdfjs_tracemonkey.pdf 1"
  "$corpus/standards/pdfjs_issue14297.pdf 1"
  "$corpus/valid/pypdf_GeoTopo-komprimiert.pdf 31"
  "$corpus/colour/pdfjs_bug1755507.pdf 1"
  "$corpus/transparency/pdfjs_blendmode.pdf 1"
  "$corpus/colour/pdfjs_bug1721218_reduced.pdf 1"
  "$corpus/shading/pdfjs_radial_gradients.pdf 1"
  "$corpus/colour/pdfjs_devicen.pdf 1"
  "$corpus/colour/pdfjs_personwithdog.pdf 1"
  "$work/pages/coons.pdf 1"
  "$work/pages/tensor.pdf 1"
  "$corpus/colour/pdfjs_issue13520.pdf 1"
  "$corpus/colour/pypdf_cmyk-image.pdf 1"
  "$corpus/colour/pdfjs_cmykjpeg.pdf 1"
  "$corpus/colour/pdfjs_issue9940.pdf 1"
  "$corpus/shading/pdfjs_function_based_shading.pdf 1"
  "$corpus/shading/pdfjs_coons-allflags-withfunction.pdf 1"
  "$corpus/shading/pdfjs_tensor-allflags-withfunction.pdf 1"
  "$corpus/shading/pdfjs_tiling_patterns_variations.pdf 1"
  "$corpus/transparency/pdfjs_knockout_nested.pdf 1"
  "$corpus/transparency/pdfjs_smask_alpha_bc.pdf 1"
  "$corpus/transparency/pdfjs_transparency_group.pdf 1"
  "$corpus/valid/pypdf_pdflatex-image.pdf 1"
  "$corpus/valid/pypdf_imagemagick-images.pdf 1"
  "$corpus/valid/pdfjs_standard_fonts.pdf 1"
  "$corpus/standards/pypdf_crazyones-pdfa.pdf 1"
  "$corpus/valid/pypdf_google-doc-document.pdf 1"
)

# The median peak resident size in MiB of $runs runs of the command.
median_rss() {
  local i kb sizes=()
  for ((i = 0; i < runs; i++)); do
    kb=$(/usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1)
    [[ $kb =~ ^[0-9]+$ ]] || { echo "median_rss: failed: $*" >&2; return 1; }
    sizes+=("$kb")
  done
  printf '%s\n' "${sizes[@]}" | median_of | awk '{printf "%.1f", $1 / 1024}'
}

printf 'cores: %s   load: %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-40s %7s %7s %7s %7s %7s\n' page gs one eight ours/gs 8c/1c
ratios=()
for entry in "${pages[@]}"; do
  read -r pdf page <<<"$entry"
  gs_mib=$(median_rss gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r300 \
    -dFirstPage="$page" -dLastPage="$page" -sOutputFile="$work/gs-%d.tif" "$pdf")
  ours_args=(separations "$pdf" --page "$page" --dpi 300 --packbits --out "$work/ours")
  one=$(median_rss taskset -c 0 "$driver" "${ours_args[@]}")
  eight=$(median_rss taskset -c 0-7 "$driver" "${ours_args[@]}")
  worse=$(printf '%s\n%s\n' "$one" "$eight" | sort -g | tail -1)
  ratio=$(echo "$worse / $gs_mib" | bc -l)
  ratios+=("$ratio")
  printf '%-40s %7.1f %7.1f %7.1f %6.2fx %6.2fx\n' "$(basename "$pdf") p$page" "$gs_mib" \
    "$one" "$eight" "$ratio" "$(echo "$eight / $one" | bc -l)"
done
printf 'median of the larger of one and eight cores over gs: %.2fx (goal: at most 1.2)\n' \
  "$(printf '%s\n' "${ratios[@]}" | median_of)"
