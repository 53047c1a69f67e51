#!/usr/bin/env bash
# End-to-end test of `tunsel-dev fix`: minimum line widths on the width rule's cases, text to
# curves on standard, embedded CFF, Type 3, clipping and annotation text, unusable fonts, the
# option and output rules, and Ghostscript's separations of every output against its input's
# (spot plates included): a fix changes nothing but what it means to change.
. "$(dirname "$0")/test_prelude.sh"
[[ -n "${KEEP_TMP:-}" ]] && trap 'echo "kept $tmp"' EXIT

cat > "$tmp/pdf.py" <<'PY'
from pdf_objects import stream, pdf
# One page of 144 x 144 points: content, resources, extra page entries, extra objects (from 5).
def page(path, content, resources=b"", entries=b"", extra=()):
    pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 4 0 R /Resources << %s >> %s >>"
         % (resources, entries),
         stream(b"", content)] + list(extra), path)
SPOT = (b"/ColorSpace << /Spot 5 0 R >>",
        b"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        b"/C1 [0 0.8 0.6 0] /N 1 >>]")
HELVETICA = b"/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
PY
make_pdf() { PYTHONPATH="$tmp:$here" python3 -c "from pdf import *; import sys; $2" "$1"; }
content_of() { "$dev" pdf-edit content "$1" --page 1 | python3 -c "import json,sys; print(json.load(sys.stdin)['content'])"; }

# --- minimum line widths ----------------------------------------------------------------
make_pdf "$tmp/thin.pdf" 'page(sys.argv[1],
  b"q 2 0 0 2 0 0 cm 0.1 w 10 10 m 60 10 l S Q "
  b"q 3 0 0 1 0 0 cm 0.25 w 5 40 m 40 40 l S 0.2 w 5 50 m 40 50 l S Q "
  b"/Spot CS 1 SCN 0 w 10 80 m 130 80 l S 0 0 1 0 k 20 100 50 30 re f", SPOT[0], extra=[SPOT[1]])'
"$dev" fix min-line-width "$tmp/thin.pdf" "$tmp/thin-out.pdf" --min-width-pt 0.25 > "$tmp/w.json"
expect_json "$tmp/w.json" "d['schema'] == 'tunsel.fix-line-widths/1' and d['written'] and d['changed']"
expect_json "$tmp/w.json" "d['pages'][0]['strokes_widened'] == 3 and d['min_width_pt'] == 0.25"
qpdf --check "$tmp/thin-out.pdf" > /dev/null || fail "line-width output does not pass qpdf --check"
widened="$(content_of "$tmp/thin-out.pdf")"
grep -qzF $'0.125 w\nS\n0.1 w' <<<"$widened" || fail "0.1 at scale 2 not widened to 0.125: $widened"
grep -qzF $'0.25 w\nS\n0.2 w' <<<"$widened" || fail "0.2 at s_min 1 not widened to 0.25"
grep -qzF $'0.25 w\nS\n0 w' <<<"$widened" || fail "zero width not widened"

make_pdf "$tmp/wide.pdf" 'page(sys.argv[1], b"1 w 10 10 m 60 10 l S")'
"$dev" fix min-line-width "$tmp/wide.pdf" "$tmp/wide-out.pdf" --min-width-pt 0.25 > "$tmp/w.json"
expect_json "$tmp/w.json" "not d['changed']"
cmp -s "$tmp/wide.pdf" "$tmp/wide-out.pdf" || fail "a file with nothing thin changed"
make_pdf "$tmp/unit.pdf" 'page(sys.argv[1], b"0.2 w 10 10 m 60 10 l S", entries=b"/UserUnit 2")'
"$dev" fix min-line-width "$tmp/unit.pdf" --dry-run --min-width-pt 0.25 > "$tmp/w.json"
expect_json "$tmp/w.json" "d['pages'][0]['strokes_widened'] == 0 and not d['written']"
make_pdf "$tmp/singular.pdf" 'page(sys.argv[1], b"1 0 0 0 0 0 cm 5 w 0 0 m 1 1 l S")'
expect_error singular-transform "A stroke has a singular transform; its physical width cannot be fixed." \
  "$dev" fix min-line-width "$tmp/singular.pdf" --dry-run --min-width-pt 0.25
for bad in 0 -0 nan; do
  expect_error invalid-option "min_width_pt must be finite and greater than zero." \
    "$dev" fix min-line-width "$tmp/missing.pdf" "$tmp/x.pdf" --min-width-pt "$bad"
done
expect_error invalid-option "" "$dev" fix min-line-width "$tmp/thin.pdf" --min-width-pt 0.25
expect_error same-file "" "$dev" fix min-line-width "$tmp/thin.pdf" "$tmp/thin.pdf" --min-width-pt 1
expect_error output-exists "" "$dev" fix text-to-curves "$tmp/thin.pdf" "$tmp/wide.pdf"
expect_error file-not-found "" "$dev" fix text-to-curves "$tmp/missing.pdf" --dry-run
expect_error page-range "Page numbers must be from 1 through 1." \
  "$dev" fix text-to-curves "$tmp/thin.pdf" --dry-run --pages 1,2

# --- text to curves ------------------------------------------------------------------------
# Standard Helvetica (not embedded), a spot colour, text in mode 7 clipping a fill, a Type 3
# glyph, and text in an annotation appearance.
make_pdf "$tmp/text.pdf" '
F = HELVETICA + b" /T3 7 0 R"
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents 4 0 R /Resources << "
     b"/Font << " + F + b" >> " + SPOT[0] + b" >> /Annots [8 0 R] >>",
     stream(b"", b"BT /F1 18 Tf 10 110 Td (Proof) Tj ET "
                 b"BT /Spot cs 1 scn /F1 30 Tf 10 60 Td (Spot) Tj ET "
                 b"q BT 7 Tr /F1 40 Tf 10 15 Td (Clip) Tj ET 0 0 0 1 k 0 0 144 60 re f Q "
                 b"BT /T3 20 Tf 110 110 Td (a) Tj ET"),
     SPOT[1],
     stream(b"", b"100 0 d0 0 0 80 80 re f"),
     b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 6 0 R >> "
     b"/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [100] >>",
     b"<< /Type /Annot /Subtype /FreeText /Rect [90 10 140 40] /F 4 /AP << /N 9 0 R >> >>",
     stream(b"/Type /XObject /Subtype /Form /BBox [0 0 50 30] /Resources << /Font << " + HELVETICA + b" >> >>",
            b"BT /F1 10 Tf 2 10 Td (Note) Tj ET")], sys.argv[1])'
"$dev" fix text-to-curves "$tmp/text.pdf" "$tmp/text-out.pdf" > "$tmp/t.json"
expect_json "$tmp/t.json" "d['schema'] == 'tunsel.text-to-curves/1' and d['written']"
expect_json "$tmp/t.json" "d['pages'][0]['glyphs_outlined'] == 5 + 4 + 4 + 1 + 4"
expect_json "$tmp/t.json" "[f['code'] for f in d['findings']] == ['standard-font-substituted']"
qpdf --check "$tmp/text-out.pdf" > /dev/null || fail "text output does not pass qpdf --check"
[[ "$(pdffonts "$tmp/text-out.pdf" | tail -n +3)" == "" ]] || fail "fonts left: $(pdffonts "$tmp/text-out.pdf")"
[[ -z "$(pdftotext "$tmp/text-out.pdf" - | tr -d '[:space:]')" ]] || fail "text left"

# An embedded CFF font, as Ghostscript's pdfwrite embeds it.
if command -v gs > /dev/null; then
  make_pdf "$tmp/plain.pdf" 'page(sys.argv[1], b"BT /F1 16 Tf 10 60 Td (Embedded) Tj ET", b"/Font << " + HELVETICA + b" >>")'
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dEmbedAllFonts=true -sOutputFile="$tmp/cff.pdf" \
    -c "<< /NeverEmbed [ ] >> setdistillerparams" -f "$tmp/plain.pdf"
  pdffonts "$tmp/cff.pdf" | grep -q "Type 1C" || fail "gs did not embed a CFF font"
  "$dev" fix text-to-curves "$tmp/cff.pdf" "$tmp/cff-out.pdf" > "$tmp/c.json"
  expect_json "$tmp/c.json" "d['pages'][0]['glyphs_outlined'] == 8 and d['findings'] == []"
  [[ "$(pdffonts "$tmp/cff-out.pdf" | tail -n +3)" == "" ]] || fail "embedded font left"
  [[ -z "$(pdftotext "$tmp/cff-out.pdf" - | tr -d '[:space:]')" ]] || fail "embedded text left"
fi

make_pdf "$tmp/arial.pdf" 'page(sys.argv[1], b"BT /F2 12 Tf 10 10 Td (x) Tj ET", b"/Font << /F2 << /Type /Font /Subtype /TrueType /BaseFont /Arial >> >>")'
expect_error font-unavailable "" "$dev" fix text-to-curves "$tmp/arial.pdf" --dry-run
# Widening strokes needs no font: the unusable one does not stop it.
"$dev" fix min-line-width "$tmp/arial.pdf" --dry-run --min-width-pt 0.25 > "$tmp/w.json" ||
  fail "min-line-width refused a file with an unusable font"
expect_json "$tmp/w.json" "d['pages'][0]['strokes_widened'] == 0"

# --- separations: each output against its input ---------------------------------------------
command -v gs > /dev/null || { echo "gs not installed: separations not compared"; exit 0; }
# Every pixel of each plane within the range of the other's 3 x 3 neighbourhood and back: the
# mean excess (0..1) and the fraction of pixels beyond the range, the larger of both
# directions, for every pair of raw planes "a b width" given on standard input.
cat > "$tmp/excess.py" <<'PY'
import sys
def spread(rows, pick):  # each value replaced by the pick of its 3 x 3 neighbourhood
    def line(r):
        return list(map(pick, [r[0]] + r[:-1], r, r[1:] + [r[-1]]))
    rows = [line(r) for r in rows]
    up = [rows[0]] + rows[:-1]
    down = rows[1:] + [rows[-1]]
    return [list(map(pick, u, r, d)) for u, r, d in zip(up, rows, down)]
def excess(a, b):
    hi, lo = spread(b, max), spread(b, min)
    total = off = count = 0
    for ra, rh, rl in zip(a, hi, lo):
        for v, h, l in zip(ra, rh, rl):
            e = v - h if v > h else l - v if v < l else 0
            total += e
            off += e > 0
        count += len(ra)
    return total / 255 / count, off / count
for line in sys.stdin:
    pa, pb, w = line.split()
    w = int(w)
    a, b = (list(open(p, "rb").read()) for p in (pa, pb))
    a, b = ([x[i:i + w] for i in range(0, len(x), w)] for x in (a, b))
    m1, f1 = excess(a, b)
    m2, f2 = excess(b, a)
    print(pa, max(m1, m2), max(f1, f2))
PY
compare_planes() {  # in.pdf out.pdf dpi
  rm -rf "$tmp/a" "$tmp/b"
  mkdir -p "$tmp/a" "$tmp/b"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r"$3" -sOutputFile="$tmp/a/p%d.tif" "$1"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r"$3" -sOutputFile="$tmp/b/p%d.tif" "$2"
  local planes=0 width
  : > "$tmp/pairs"
  for plane in "$tmp"/a/p*"("*").tif"; do
    local name
    name="$(basename "$plane" .tif)"
    [[ -f "$tmp/b/$name.tif" ]] || fail "$2: plane $name missing"
    width="$(identify -format '%w' "$plane")"
    convert "$plane" "gray:$tmp/a/$name.raw"
    convert "$tmp/b/$name.tif" "gray:$tmp/b/$name.raw"
    echo "$tmp/a/$name.raw $tmp/b/$name.raw $width" >> "$tmp/pairs"
    planes=$((planes + 1))
  done
  [[ $planes -ge 5 ]] || fail "$2: only $planes planes compared"
  python3 "$tmp/excess.py" < "$tmp/pairs" | while read -r plane mean off; do
    awk -v m="$mean" -v f="$off" 'BEGIN { exit !(m <= 0.7 / 255 && f <= 0.01) }' \
      || fail "$2: plane $plane differs (mean excess $mean, pixels off $off)"
  done
}
compare_planes "$tmp/thin.pdf" "$tmp/thin-out.pdf" 72
compare_planes "$tmp/text.pdf" "$tmp/text-out.pdf" 150
echo "fix_test: OK"
