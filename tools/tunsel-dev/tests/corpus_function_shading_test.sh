#!/usr/bin/env bash
# shading/pdfjs_function_based_shading.pdf against Ghostscript's tiffsep at 72 and 150 dpi:
# nine function-based shadings, one of whose calculator functions takes `mod` of reals and
# cannot be evaluated: we leave it out and the report says "unsupported-color-space". Left out
# of the comparison are the cells where tiffsep is the one that differs: it paints whatever it
# has for that function (3/255 black at 72 dpi, 90 % at 150), and its flat patches miss the
# two functions of the third column that change fast (the sines, and the inputs a program
# leaves on the stack). Edges a pixel apart cost nothing.
. "$(dirname "$0")/test_prelude.sh"
corpus="${TUNSEL_CORPUS_DIR:-$src/../shared/corpus}"
. "$src/tools/tunsel-dev/tests/tiffsep_compare.sh"
pdf="$corpus/shading/pdfjs_function_based_shading.pdf"
[[ -f "$pdf" ]] || { echo "SKIP: no corpus file $pdf" >&2; exit 77; }
"$dev" separations "$pdf" --page 1 --dpi 18 --out "$tmp/w" > "$tmp/w.json" || fail "separations failed"
grep -q '"unsupported-color-space"' "$tmp/w.json" || fail "no unsupported-color-space warning"
tiffsep_available || { echo "SKIP: Ghostscript is not installed" >&2; exit 0; }
for dpi in 72 150; do
  compare_edge_tolerant "$dev" "$pdf" "$dpi" "$tmp/$dpi" "pdfjs_function_based_shading at $dpi dpi" \
    "" 430,40,600,210 430,440,600,610 30,440,200,610 || exit 1
done
echo "corpus function shading: OK"
