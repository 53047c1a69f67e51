#!/usr/bin/env bash
# Sticker files benchmark: bench/stickers_bench.sh [TUNSEL-DEV]
#
# 200 placements of one PDF design over 10 sheets, written with print-and-cut files. The goal is
# at most 5 × the time qpdf takes to rewrite the print PDFs of those sheets with its streams
# compressed anew (qpdf --compress-streams=y --recompress-flate, once per packed sheet).
# Prints one line per measure and exits 1 when the goal is missed.
set -eu
dev="${1:-build/release/tools/tunsel-dev/tunsel-dev}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5
source "$here/bench/median_time.sh"

python3 "$here/tools/tunsel-dev/tests/sticker_fixtures.py" design "$work/design.pdf" 50 30 2
cat >"$work/request.json" <<'JSON'
{"items": [{"id": "a", "filename": "design.pdf", "pageNumber": 1, "sourceFileIndex": 0,
  "widthMm": 50, "heightMm": 30, "quantity": 200, "cutShape": "die_cut", "cutOffsetMm": 0,
  "bleedMm": 2}],
 "settings": {"mediaWidthMm": 230, "preferredSheetLengthMm": 200, "fillRows": false,
  "allowLongSheets": false}}
JSON

"$dev" stickers "$work/request.json" "$work/design.pdf" --out-dir "$work/out" --print-and-cut \
  >"$work/report.json"
sheets=$(jq '.sheet_count' "$work/report.json")
[ "$sheets" = 10 ] || { echo "expected 10 sheets, got $sheets"; exit 1; }

job() { "$dev" stickers "$work/request.json" "$work/design.pdf" --out-dir "$work/again" --print-and-cut; }
rewrite() {
  for i in $(seq "$sheets"); do
    for f in "$work"/out/print/*.pdf; do
      qpdf --compress-streams=y --recompress-flate "$f" "$work/qpdf-$i.pdf"
    done
  done
}
ours=$(median_time job)
theirs=$(median_time rewrite)
ratio=$(echo "$ours / $theirs" | bc -l)
printf 'stickers: %.3f s, qpdf: %.3f s, ratio %.2f (goal at most 5)\n' "$ours" "$theirs" "$ratio"
(($(echo "$ratio <= 5" | bc))) || exit 1
