#!/usr/bin/env bash
# Real pages of the shared corpus whose blend modes meet the bare page, against Ghostscript's
# tiffsep at 72 and 150 dpi: a gradient in Color inside a knockout group with a hole knocked
# into it (colour/pdfjs_issue18032.pdf), and soft-masked DeviceN shadings in Screen
# (colour/pdfjs_issue13520.pdf), whose highlights must show. tiffsep does not anti-alias, so each plane is held to 2/255 on
# average outside the range of tiffsep's 3 x 3 neighbourhood of each pixel: an edge a pixel
# apart costs nothing, a wrong amount costs what it is wrong by (the missing gradient cost the
# Yellow plane 2.65/255 on average).
. "$(dirname "$0")/test_prelude.sh"
corpus="${TUNSEL_CORPUS_DIR:-$src/../shared/corpus}"
. "$src/tools/tunsel-dev/tests/tiffsep_compare.sh"
tiffsep_available || { echo "SKIP: Ghostscript is not installed" >&2; exit 0; }
[[ -d "$corpus" ]] || { echo "SKIP: no corpus at $corpus" >&2; exit 77; }
for file in colour/pdfjs_issue18032.pdf colour/pdfjs_issue13520.pdf; do
  for dpi in 72 150; do
    compare_edge_tolerant "$dev" "$corpus/$file" "$dpi" "$tmp/$(basename "$file" .pdf)-$dpi" \
      "$file at $dpi dpi" "" || exit 1
  done
done
# The glossy shape's faint cyan and magenta highlights are tints of a few percent over a small
# area, too little for the mean: they must be there at all (up to 231/255 in tiffsep, 31/255
# in another renderer; they used to be 0).
for ink in Cyan Magenta; do
  top="$(convert "$tmp/pdfjs_issue13520-150/page-1/$ink.tif" -format '%[fx:round((1 - minima) * 255)]' info:)"
  (( top >= 31 )) || { echo "FAIL: pdfjs_issue13520: $ink peaks at $top/255" >&2; exit 1; }
done
echo "corpus blend pages: OK"
