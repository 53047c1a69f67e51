#!/usr/bin/env bash
# End-to-end: tunsel-dev impose places PNG, JPEG, TIFF and WebP images upright and kept in their
# own coding (or converted on request), grows them for content-aware bleed, and tunsel-dev
# impose-sources describes the sources.
set -u
source "${TUNSEL_SOURCE_DIR:?}/tools/tunsel-dev/tests/impose_common.sh"

# --- Images: 600 × 300 px at 300 dpi on 50.8 × 25.4 mm items --------------------------------
image_request() {  # image_request FILE BLEED_TYPE BLEED
  cat >"$1" <<JSON
{"customSheetSizeWidth": 120, "customSheetSizeHeight": 100, "customItemSizeWidth": 50.8,
 "customItemSizeHeight": 25.4, "numItemsHorizontal": 2, "numItemsVertical": 3,
 "spacingHorizontal": "5", "spacingVertical": "5", "bleed": $3, "bleedType": "$2",
 "layout": "STEP_AND_REPEAT"}
JSON
}
image_request "$work/image.json" NO_BLEED 0
for source in halves.png halves.jpg halves.tif halves.webp; do
  impose "img-$source" "$work/image.json" "$work/$source" "$work/$source.pdf"
  pdfimages -list "$work/$source.pdf" >"$work/list.txt" 2>&1
  [[ $(tail -n +3 "$work/list.txt" | awk '{print $11}' | sort -u | wc -l) -eq 1 ]] ||
    { fail "$source: image objects"; cat "$work/list.txt"; }
  tail -1 "$work/list.txt" | awk '{exit !($4 == 600 && $5 == 300 && $13 == 300 && $14 == 300)}' ||
    { fail "$source: size or resolution"; cat "$work/list.txt"; }
  render "$work/$source.pdf" 1 100 "$work/img.ppm"
  $check halves "$work/r-img-$source.json" "$work/img.ppm" 100 || fail "$source: halves"
  expect "$source-kept" '"converted_images": false' "$work/r-img-$source.json"
done
(cd "$work" && pdfimages -j halves.jpg.pdf kept && cmp -s kept-000.jpg halves.jpg) || fail "jpeg: not byte-identical"
impose img-16 "$work/image.json" "$work/halves16.png" "$work/sixteen.pdf"
pdfimages -list "$work/sixteen.pdf" | tail -1 | awk '{exit !($8 == 16)}' || fail "16-bit: depth"
impose img-alpha "$work/image.json" "$work/halves-alpha.png" "$work/alpha.pdf"
pdfimages -list "$work/alpha.pdf" | grep -q smask || fail "alpha: no soft mask"
impose img-convert "$work/image.json" "$work/halves-alpha.png" "$work/converted.pdf" --convert-images
pdfimages -list "$work/converted.pdf" >"$work/list.txt"
grep -q smask "$work/list.txt" && fail "convert-images: soft mask"
tail -1 "$work/list.txt" | awk '{exit !($6 == "rgb" && $7 == 3 && $8 == 8)}' || { fail "convert-images: 8-bit RGB"; cat "$work/list.txt"; }
image_request "$work/aware.json" CONTENT_AWARE_FAST 2
impose aware "$work/aware.json" "$work/halves.png" "$work/aware.pdf"
pdfimages -list "$work/aware.pdf" >"$work/list.txt"
# 2 mm is 23.6 pixels at 300 dpi on each side of both axes: 24 pixels grown on every edge.
grep -qE 'image +648 +348' "$work/list.txt" && grep -qE 'image +600 +300' "$work/list.txt" ||
  { fail "content-aware: rasters"; cat "$work/list.txt"; }
render "$work/aware.pdf" 1 100 "$work/aware.ppm"
# The top-left item sits at x, y; 1 mm outside it the bleed continues the edge colours.
read -r ax ay < <("$py" -c "import json; s = json.load(open('$work/r-aware.json'))['layout']['slots']; t = [v for v in s if v['column'] == 0][-1]; print(t['x_mm'], t['y_mm'])")
$check pixel "$work/aware.ppm" 100 "$(echo "$ax - 1" | bc)" "$(echo "$ay + 20" | bc)" 230,30,30,45 || fail "content-aware: left bleed"
$check pixel "$work/aware.ppm" 100 "$(echo "$ax + 40" | bc)" "$(echo "$ay - 1" | bc)" 30,60,220,45 || fail "content-aware: top bleed"

# --- impose-sources ----------------------------------------------------------------------------
"$dev" impose-sources "$work/halves.png" >"$work/src.txt"
expect png-mm '"widthMm":50.80' "$work/src.txt"
expect png-px '"widthPx":600,"heightPx":300' "$work/src.txt"
"$dev" impose-sources "$work/halves.webp" >"$work/src.txt"
expect webp '[{"widthMm":null,"heightMm":null,"widthPx":600,"heightPx":300}]' "$work/src.txt"
"$dev" impose-sources "$work/cards.pdf" >"$work/src.txt"
"$py" -c "
import json, sys
pages = json.load(open('$work/src.txt'))
sys.exit(not (len(pages) == 4 and all(abs(p['widthMm'] - 90) < 1e-3 and abs(p['heightMm'] - 50) < 1e-3 for p in pages)))" ||
  { fail "pdf sources"; cat "$work/src.txt"; }
printf 'PK\003\004 zip' >"$work/archive.zip"
if "$dev" impose-sources "$work/archive.zip" >"$work/src.txt" 2>"$work/src.err"; then fail "zip sources: exit 0"; fi
expect zip-sources '"code": "unreadable-image"' "$work/src.err"

exit $((failures > 0))
