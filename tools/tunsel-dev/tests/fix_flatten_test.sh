#!/usr/bin/env bash
# End-to-end test of `tunsel-dev fix flatten`: a letter page with a spot at 300 dpi as qpdf,
# pdfimages and the content see it (13 DeviceN bands, their placement, the tint program), the
# refusals, and what the document keeps. fix_flatten_print_test.sh checks that flattened pages
# print as before.
. "$(dirname "$0")/test_prelude.sh"

make_pdf() { PYTHONPATH="$here" "$py" -c "from flatten_fixtures import *; import sys; $2" "$1"; }
qdf() { qpdf --qdf --object-streams=disable "$1" "$2"; }

# --- A letter page with a spot at 300 dpi.
make_pdf "$tmp/spot.pdf" 'letter(sys.argv[1])'
"$dev" fix flatten "$tmp/spot.pdf" "$tmp/spot-flat.pdf" --dpi 300 > "$tmp/spot.json" \
  || fail "fix flatten failed on the spot page"
qpdf --check "$tmp/spot-flat.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
expect_json "$tmp/spot.json" "d['schema'] == 'tunsel.flatten-pdf/1' and d['written'] and d['changed']"
expect_json "$tmp/spot.json" "d['pages'] == [{'page': 1, 'glyphs_outlined': 0, 'strokes_widened': 0, 'annotations_flattened': 0, 'width_px': 2550, 'height_px': 3300}]"
expect_json "$tmp/spot.json" "d['findings'][-1]['code'] == 'page-rasterized' and d['dpi'] == 300"
pdfimages -list "$tmp/spot-flat.pdf" | awk 'NR > 2 { print $4, $5, $6, $7 }' > "$tmp/list.txt"
{ for i in $(seq 12); do echo "2550 256 devn 5"; done; echo "2550 228 devn 5"; } > "$tmp/want.txt"
diff "$tmp/want.txt" "$tmp/list.txt" > /dev/null || fail "pdfimages lists: $(cat "$tmp/list.txt")"
"$dev" pdf-edit content "$tmp/spot-flat.pdf" --page 1 > "$tmp/content.json"
"$py" - "$tmp/content.json" <<'PY' || fail "the content of the flattened page"
import json, sys
lines = json.load(open(sys.argv[1]))["content"].split("\n")
assert len(lines) == 52, len(lines)
assert lines[:4] == ["q", "612 0 0 61.44 0 730.56 cm", "/Ink0 Do", "Q"], lines[:4]
assert lines[48:] == ["q", "612 0 0 54.72 0 0 cm", "/Ink12 Do", "Q"], lines[48:]
for i in range(13):
    assert lines[4 * i] == "q" and lines[4 * i + 2] == "/Ink%d Do" % i and lines[4 * i + 3] == "Q"
PY
qdf "$tmp/spot-flat.pdf" "$tmp/spot-qdf.pdf"
grep -aqF "{ 4 index 1 exch sub 1 index 0.1 mul 1 exch sub mul 1 exch sub 4 index 1 exch sub 2 index 0.5 mul 1 exch sub mul 1 exch sub 4 index 1 exch sub 3 index 0 mul 1 exch sub mul 1 exch sub 4 index 1 exch sub 4 index 0.2 mul 1 exch sub mul 1 exch sub 9 4 roll pop pop pop pop pop  }" \
  "$tmp/spot-qdf.pdf" || fail "the tint transform program"

# --- Process inks only: DeviceCMYK bands.
make_pdf "$tmp/cmyk.pdf" 'letter(sys.argv[1], art=b"0.7 0.1 0 0 k 72 500 300 200 re f")'
"$dev" fix flatten "$tmp/cmyk.pdf" "$tmp/cmyk-flat.pdf" --dpi 72 > /dev/null || fail "process page"
[[ "$(pdfimages -list "$tmp/cmyk-flat.pdf" | awk 'NR > 2 { print $6 }' | sort -u)" == cmyk ]] \
  || fail "a process page is not flattened to DeviceCMYK: $(pdfimages -list "$tmp/cmyk-flat.pdf")"

# --- Refusals.
expect_error image-too-large "Page 1 exceeds max_pixels at 300 DPI. Lower the DPI or raise max_pixels." \
  "$dev" fix flatten "$tmp/spot.pdf" "$tmp/none.pdf" --max-pixels 1000
expect_error invalid-option "DPI and max_pixels must be finite positive values." \
  "$dev" fix flatten "$tmp/spot.pdf" "$tmp/none.pdf" --dpi 0
expect_error invalid-option "" "$dev" fix flatten "$tmp/spot.pdf"
expect_error same-file "" "$dev" fix flatten "$tmp/spot.pdf" "$tmp/spot.pdf"
expect_error invalid-profile "" "$dev" fix flatten "$tmp/spot.pdf" "$tmp/none.pdf" --cmyk-profile "$tmp/spot.pdf"
[[ ! -e "$tmp/none.pdf" ]] || fail "a refused flatten wrote its output"
make_pdf "$tmp/noap.pdf" 'letter(sys.argv[1], page=b"/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 4 >>]")'
expect_error annotation-appearance-missing "" "$dev" fix flatten "$tmp/noap.pdf" "$tmp/none.pdf"

# --- A dry run records and reports but writes nothing.
"$dev" fix flatten "$tmp/spot.pdf" --dry-run --dpi 150 > "$tmp/dry.json" || fail "dry run"
expect_json "$tmp/dry.json" "d['dry_run'] and not d['written'] and d['out'] is None and d['changed'] and d['pages'][0]['width_px'] == 1275"

# --- All pages drop the catalog's forms and structure; one page of two keeps them.
catalog='catalog=b"/AcroForm << /Fields [] >> /StructTreeRoot << /Type /StructTreeRoot >> /MarkInfo << /Marked true >>"'
make_pdf "$tmp/two.pdf" "letter(sys.argv[1], count=2, $catalog)"
"$dev" fix flatten "$tmp/two.pdf" "$tmp/two-all.pdf" --dpi 36 > /dev/null || fail "two pages"
"$dev" fix flatten "$tmp/two.pdf" "$tmp/two-one.pdf" --dpi 36 --pages 2 > /dev/null || fail "page 2"
qdf "$tmp/two-all.pdf" "$tmp/two-all-qdf.pdf"
qdf "$tmp/two-one.pdf" "$tmp/two-one-qdf.pdf"
! grep -aqE "/AcroForm|/StructTreeRoot" "$tmp/two-all-qdf.pdf" || fail "flattening all pages kept AcroForm or StructTreeRoot"
grep -aq "/AcroForm" "$tmp/two-one-qdf.pdf" && grep -aq "/StructTreeRoot" "$tmp/two-one-qdf.pdf" \
  || fail "flattening one page of two dropped AcroForm or StructTreeRoot"

echo "OK"
