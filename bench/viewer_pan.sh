#!/usr/bin/env bash
# The viewer's pan: runs the offscreen self-test five times on a file (the sample by default)
# and prints the median of the pan line's mean frame time, for a 1600 x 1000 view.
#   bench/viewer_pan.sh [TUNSEL] [FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
tunsel="${1:-build/release/app/tunsel}"
file="${2:-samples/sample.pdf}"
means=()
for run in 1 2 3 4 5; do
  line="$(QT_QPA_PLATFORM=offscreen "$tunsel" --self-test --zoom 4 "$file" 2>&1 | grep '^self-test: pan:' || true)"
  [ -n "$line" ] || { echo "run $run: no pan line" >&2; exit 1; }
  mean="$(sed -E 's/.*frames: mean ([0-9.]+) ms.*/\1/' <<<"$line")"
  echo "run $run: mean frame $mean ms" >&2
  means+=("$mean")
done
# shellcheck source=bench/median_time.sh
source bench/median_time.sh
median="$(printf '%s\n' "${means[@]}" | median_of)"
echo "viewer pan: median of 5 mean frames: $median ms ($(nproc) cores)"
