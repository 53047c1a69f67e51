#!/usr/bin/env bash
# The separations export at 300 dpi in the tool command's form (every ink, the composite,
# PackBits) against Ghostscript's tiffsep (one rendering thread and eight) and MuPDF's
# composite CMYK render, and against itself pinned to one core: the median of 5 runs of each,
# in the same run, on a fixed set of pages of the shared corpus plus the generated mesh pages.
#
# usage: bench/separations_vs_peers.sh [BUILD_DIR]   (default build/release; needs gs, mutool
# and taskset on PATH). TUNSEL_DEV=PATH times another driver; RUNS=N changes the 5.
# Columns: gs/ours (goal at least 3 against the better of gs-1 and gs-8), ours/mutool (goal
# at most 1.5 on the text and vector pages) and one-core/ours (goal at least 4 on 8 cores).
set -euo pipefail

peer_tools=(gs mutool taskset)
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"

# kind, file, page
pages=(
  "text $corpus/valid/pdfjs_tracemonkey.pdf 1"
  "vector $corpus/standards/pdfjs_issue14297.pdf 1"
  "vector $corpus/valid/pypdf_GeoTopo-komprimiert.pdf 31"
  "images $corpus/colour/pdfjs_bug1755507.pdf 1"
  "transparency $corpus/transparency/pdfjs_blendmode.pdf 1"
  "transparency $corpus/colour/pdfjs_bug1721218_reduced.pdf 1"
  "shading $corpus/shading/pdfjs_radial_gradients.pdf 1"
  "spots $corpus/colour/pdfjs_devicen.pdf 1"
  "mesh $corpus/colour/pdfjs_personwithdog.pdf 1"
  "mesh $work/pages/coons.pdf 1"
  "mesh $work/pages/tensor.pdf 1"
)

printf 'cores: %s   load: %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-13s %-32s %7s %7s %7s %7s %7s %7s %7s %7s\n' kind page gs-1 gs-8 mutool ours \
  one-core gs/ours ours/mu 1c/ours
for entry in "${pages[@]}"; do
  read -r kind pdf page <<<"$entry"
  gs_args=(-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r300 -dFirstPage="$page"
    -dLastPage="$page" -sOutputFile="$work/gs-%d.tif")
  g1=$(median_time gs "${gs_args[@]}" "$pdf")
  g8=$(median_time gs -dNumRenderingThreads=8 "${gs_args[@]}" "$pdf")
  mu=$(median_time mutool draw -q -c cmyk -r 300 -o "$work/mu.pam" "$pdf" "$page")
  ours_args=(separations "$pdf" --page "$page" --dpi 300 --packbits --out "$work/ours")
  ours=$(median_time "$driver" "${ours_args[@]}")
  one=$(median_time taskset -c 0 "$driver" "${ours_args[@]}")
  best=$(printf '%s\n%s\n' "$g1" "$g8" | sort -g | head -1)
  printf '%-13s %-32s %7.3f %7.3f %7.3f %7.3f %7.3f %6.2fx %6.2fx %6.2fx\n' "$kind" \
    "$(basename "$pdf") p$page" "$g1" "$g8" "$mu" "$ours" "$one" \
    "$(echo "$best / $ours" | bc -l)" "$(echo "$ours / $mu" | bc -l)" \
    "$(echo "$one / $ours" | bc -l)"
done
