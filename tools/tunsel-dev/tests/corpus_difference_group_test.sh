#!/usr/bin/env bash
# transparency/pdfjs_transparency_group.pdf against Ghostscript's tiffsep at 72 and 150 dpi:
# a form in Difference inside a non-isolated page group, partly over a shaded ellipse and
# partly over bare paper. Over the paper the page group's backdrop is transparent and the
# form shows unblended, as tiffsep has it (we used to blend it with white and invert it).
# Where it overlaps the ellipse the page group blends in its RGB space, which we blend in
# CMYK, by design: that area (x 243-500, y 134-300 pt from the top left) is left out. Both
# convert RGB through Ghostscript's default CMYK profile; edges a pixel apart cost nothing.
. "$(dirname "$0")/test_prelude.sh"
corpus="${TUNSEL_CORPUS_DIR:-$src/../shared/corpus}"
. "$src/tools/tunsel-dev/tests/tiffsep_compare.sh"
tiffsep_available || { echo "SKIP: Ghostscript is not installed" >&2; exit 0; }
pdf="$corpus/transparency/pdfjs_transparency_group.pdf"
profile="${TUNSEL_ICC_DIR:-/usr/share/color/icc}/ghostscript/default_cmyk.icc"
[[ -f "$pdf" ]] || { echo "SKIP: no corpus file $pdf" >&2; exit 77; }
for dpi in 72 150; do
  compare_edge_tolerant "$dev" "$pdf" "$dpi" "$tmp/$dpi" "pdfjs_transparency_group at $dpi dpi" \
    "--cmyk-profile $profile" 243,134,500,300 || exit 1
done
echo "corpus difference group: OK"
