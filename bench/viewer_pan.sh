#!/usr/bin/env bash
# The viewer's pan: runs the offscreen self-test five times on a file (the sample by default)
# and prints the median of the pan line's mean frame time, for a 1600 x 1000 view.
# With EXPORT=1 each run is paired with one that pans while the window exports the file's
# separations of every page at 1200 dpi (TUNSEL_SELF_TEST_EXPORT), alternating, and the two
# medians are compared: goal, the pan keeps its figure (ratio at most 1.1). The export must
# last the whole pan: give it a file of many pages.
#   bench/viewer_pan.sh [TUNSEL] [FILE]      EXPORT=1 bench/viewer_pan.sh [TUNSEL] FILE
set -euo pipefail
cd "$(dirname "$0")/.."
tunsel="${1:-build/release/app/tunsel}"
file="${2:-samples/sample.pdf}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One self-test; prints its mean and median frame times. $1: the export folder, or empty for
# none.
pan_mean() {
  local out line
  out="$(TUNSEL_SELF_TEST_EXPORT="$1" QT_QPA_PLATFORM=offscreen \
    "$tunsel" --self-test --zoom 4 "$file" 2>&1 || true)"
  line="$(grep '^self-test: pan:' <<<"$out" || true)"
  [ -n "$line" ] || { echo "no pan line: $out" >&2; exit 1; }
  if [ -n "$1" ] && ! grep -q '^self-test: export: running through the whole pan' <<<"$out"; then
    echo "the export did not last the pan: $(grep '^self-test: export' <<<"$out")" >&2
    exit 1
  fi
  sed -E 's/.*frames: mean ([0-9.]+) ms, median ([0-9.]+),.*/\1 \2/' <<<"$line"
}

# shellcheck source=bench/median_time.sh
source bench/median_time.sh
means=()
medians=()
busy_means=()
busy_medians=()
for run in 1 2 3 4 5; do
  read -r mean med <<<"$(pan_mean "")"
  means+=("$mean")
  medians+=("$med")
  if [ "${EXPORT:-0}" = 1 ]; then
    rm -rf "$work/out"
    read -r busy busy_med <<<"$(pan_mean "$work/out")"
    busy_means+=("$busy")
    busy_medians+=("$busy_med")
    echo "run $run: mean frame $mean ms (median $med), $busy ms (median $busy_med) while exporting" >&2
  else
    echo "run $run: mean frame $mean ms" >&2
  fi
done
median="$(printf '%s\n' "${means[@]}" | median_of)"
echo "viewer pan: median of 5 mean frames: $median ms ($(nproc) cores)"
if [ "${EXPORT:-0}" = 1 ]; then
  busy="$(printf '%s\n' "${busy_means[@]}" | median_of)"
  med="$(printf '%s\n' "${medians[@]}" | median_of)"
  busy_med="$(printf '%s\n' "${busy_medians[@]}" | median_of)"
  printf 'viewer pan while exporting: median of 5 mean frames: %s ms; ratio %.2f (goal <= 1.1)\n' \
    "$busy" "$(echo "$busy / $median" | bc -l)"
  printf 'median frames: %s ms, %s ms while exporting; ratio %.2f\n' "$med" "$busy_med" \
    "$(echo "$busy_med / $med" | bc -l)"
fi
