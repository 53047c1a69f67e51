#!/usr/bin/env bash
# Mesh pages rendered into separations at 300 dpi by Ghostscript (tiffsep; the better of one
# rendering thread and eight) and by our driver (tunsel-dev separations, the whole machine):
# the median of 5 runs of each, and how many times faster ours is.
#
# usage: bench/mesh_vs_gs.sh [BUILD_DIR]   (default build/release; needs gs on PATH)
# TUNSEL_DEV=PATH times another driver (an earlier build, say); RUNS=N changes the 5.
# The pages: the corpus's colour/pdfjs_personwithdog.pdf and the generated Coons and tensor
# pages of bench/mesh_pages.h, written by the mesh benchmark program.
set -euo pipefail

peer_tools=(gs)
# shellcheck source=bench/peer_bench_setup.sh
source "$(dirname "$0")/peer_bench_setup.sh"
pages=("$corpus/colour/pdfjs_personwithdog.pdf" "$work/pages/coons.pdf" "$work/pages/tensor.pdf")

printf 'cores: %s\n' "$(nproc)"
printf '%-28s %9s %9s %9s %9s %7s\n' page gs-1 gs-8 gs-best tunsel ratio
for pdf in "${pages[@]}"; do
  gs_args=(-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r300 -sOutputFile="$work/gs-%d.tif")
  g1=$(median_time gs "${gs_args[@]}" "$pdf")
  g8=$(median_time gs -dNumRenderingThreads=8 "${gs_args[@]}" "$pdf")
  best=$(printf '%s\n%s\n' "$g1" "$g8" | sort -g | head -1)
  ours=$(median_time "$driver" separations "$pdf" --page 1 --dpi 300 --out "$work/ours")
  ratio=$(echo "$best / $ours" | bc -l)
  printf '%-28s %9.3f %9.3f %9.3f %9.3f %6.2fx\n' "$(basename "$pdf")" "$g1" "$g8" "$best" \
    "$ours" "$ratio"
done
