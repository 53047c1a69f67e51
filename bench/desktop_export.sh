#!/usr/bin/env bash
# One page of the desktop export costs what the tool command costs: `tunsel-dev desktop-export`
# (Separations, 300 dpi) against `tunsel-dev tool render_separations` of the same A4 corpus
# page, the median of 5 runs of each, alternating, in the same run. Goal: desktop / tool at most 1.1.
#
# usage: bench/desktop_export.sh [BUILD_DIR]   (default build/release). RUNS=N changes the 5.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
driver=${TUNSEL_DEV:-$build/tools/tunsel-dev/tunsel-dev}
corpus=$(sed -n 's/^TUNSEL_CORPUS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
corpus=${corpus:-$repo/../shared/corpus}
runs=${RUNS:-5}
[[ -x $driver ]] || { echo "missing $driver (build first)" >&2; exit 1; }
# shellcheck source=bench/median_time.sh
source "$(dirname "$0")/median_time.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf=$(realpath "$corpus/valid/pdfjs_standard_fonts.pdf")

desktop_run=("$driver" desktop-export "$pdf" --kind separations --page 1 --dpi 300
  --out "$work/desktop")
tool_run=("$driver" tool render_separations
  "{\"path\":\"$pdf\",\"out_dir\":\"$work/tool\",\"first_page\":1,\"last_page\":1,\"dpi\":300,\"overprint\":true}")
# The runs alternate, so that a burst of load from the other users of the machine falls on
# both sides alike.
desktop_times=()
tool_times=()
for ((i = 0; i < runs; i++)); do
  desktop_times+=("$(runs=1 median_time "${desktop_run[@]}")")
  tool_times+=("$(runs=1 median_time "${tool_run[@]}")")
done
desktop=$(printf '%s\n' "${desktop_times[@]}" | median_of)
tool=$(printf '%s\n' "${tool_times[@]}" | median_of)
printf 'cores: %s   load: %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-40s %8s %8s %8s\n' page desktop tool ratio
printf '%-40s %8.3f %8.3f %8.3f\n' "$(basename "$pdf") p1 300 dpi" "$desktop" "$tool" \
  "$(echo "$desktop / $tool" | bc -l)"
