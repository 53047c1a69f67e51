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

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
driver=${TUNSEL_DEV:-$build/tools/tunsel-dev/tunsel-dev}
bench=$build/bench/bench_mesh_bench
corpus=$(sed -n 's/^TUNSEL_CORPUS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
corpus=${corpus:-$repo/../shared/corpus}
runs=${RUNS:-5}

for tool in "$driver" "$bench"; do
  [[ -x $tool ]] || { echo "missing $tool (build first)" >&2; exit 1; }
done
command -v gs >/dev/null || { echo "gs is not on PATH" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pages"
TUNSEL_MESH_PAGES_DIR=$work/pages "$bench" --benchmark_filter='BM_MeshPageRecord/[12]$' \
  >/dev/null
pages=("$corpus/colour/pdfjs_personwithdog.pdf" "$work/pages/coons.pdf" "$work/pages/tensor.pdf")

# shellcheck source=bench/median_time.sh
source "$repo/bench/median_time.sh"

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
