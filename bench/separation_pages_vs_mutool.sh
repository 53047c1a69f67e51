#!/usr/bin/env bash
# A whole document's separations, pages in lanes, median of RUNS runs each:
#   `separations --packbits` of every page at 150 dpi against `mutool draw -c cmyk` of the same
#   pages (goal: at most 0.6 ×), on eight cores against one (`taskset -c 0`, run in turn with
#   it and compared pair by pair; goal: at least 5 ×),
# and the composite's share of a spot page's export: render_separations with against without
# `composite` at 300 dpi (goal: at most 1.2 ×).
#   bench/separation_pages_vs_mutool.sh [TUNSEL_DEV] [PDF] [RUNS] [SPOT_PDF]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${TUNSEL_CORPUS_DIR:-$here/../../shared/corpus}"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
pdf="${2:-$corpus/valid/pypdf_GeoTopo-komprimiert.pdf}"
runs="${3:-5}"
spot="${4:-$corpus/colour/pdfjs_devicen.pdf}"
command -v mutool > /dev/null || { echo "mutool is not installed" >&2; exit 1; }
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Eight cores and one in turn, the gain taken pair by pair: a shared machine's speed drifts
# between runs, and the two runs of a pair see the same machine.
eights=() ones=() gains=()
for ((i = 0; i < runs; i++)); do
  e="$(time_once taskset -c 0-7 "$dev" separations "$pdf" --dpi 150 --packbits --out "$work/sep")"
  o="$(time_once taskset -c 0 "$dev" separations "$pdf" --dpi 150 --packbits --out "$work/sep")"
  eights+=("$e")
  ones+=("$o")
  gains+=("$(echo "$o / $e" | bc -l)")
done
eight="$(printf '%s\n' "${eights[@]}" | median_of)"
one="$(printf '%s\n' "${ones[@]}" | median_of)"
gain="$(printf '%s\n' "${gains[@]}" | median_of)"
mutool="$(median_time taskset -c 0-7 mutool draw -q -c cmyk -r 150 -o "$work/mu%d.pam" "$pdf")"
sep() {
  "$dev" tool render_separations "{\"path\": \"$spot\", \"first_page\": 1, \"last_page\": 1, \
\"dpi\": 300, \"out_dir\": \"$work/spot\", \"composite\": $1}"
}
with="$(median_time sep true)"
without="$(median_time sep false)"

ratio() { echo "$1 / $2" | bc -l; }
printf 'separations, 8 cores: %.3f s   mutool draw -c cmyk: %.3f s   %.2f x (goal: at most 0.6)\n' \
  "$eight" "$mutool" "$(ratio "$eight" "$mutool")"
printf 'separations, 1 core: %.3f s   %.2f x faster on 8, median of the pairs (goal: at least 5)\n' \
  "$one" "$gain"
printf 'spot page with composite: %.3f s   without: %.3f s   %.2f x (goal: at most 1.2)\n' \
  "$with" "$without" "$(ratio "$with" "$without")"
