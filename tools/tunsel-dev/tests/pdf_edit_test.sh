#!/usr/bin/env bash
# End-to-end test of `tunsel-dev pdf-edit`: roundtrip output that qpdf accepts (pruned, long
# streams compressed, short ones left plain), encrypted inputs, output path rules, page
# numbers, the page-box edge cases, colour labels, and normalised pages whose Ghostscript
# separations match the input's (skipped without gs).
. "$(dirname "$0")/test_prelude.sh"

# The PDF writer the driver tests share (stream, pdf).
make_pdf() { PYTHONPATH="$here" python3 -c "from pdf_objects import *; import sys; $2" "$1"; }

# --- roundtrip ---------------------------------------------------------------------------
make_pdf "$tmp/in.pdf" '
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>",
     stream(b"", b"0 0 0 1 k " * 60 + b"10 10 50 50 re f"),
     stream(b"", b"q Q"),
     b"<< /Orphan true >>"], sys.argv[1])'
"$dev" pdf-edit roundtrip "$tmp/in.pdf" "$tmp/rt.pdf" > "$tmp/rt.json"
expect_json "$tmp/rt.json" "d == {'page_count': 1, 'bytes': $(stat -c %s "$tmp/rt.pdf")}"
qpdf --check "$tmp/rt.pdf" > /dev/null || fail "roundtrip output does not pass qpdf --check"
qpdf --show-object=4 "$tmp/rt.pdf" | grep -q "/Filter /FlateDecode" || fail "long stream left plain"
qpdf --show-object=5 "$tmp/rt.pdf" | grep -q "Filter" && fail "3-byte stream compressed"
qpdf --show-object=6 "$tmp/rt.pdf" 2>&1 | grep -q "Orphan" && fail "unreferenced object kept"
# Every object of the output is reachable: none is left over for qpdf's garbage collection.
[[ "$(qpdf --show-npages "$tmp/rt.pdf")" == 1 ]] || fail "page count changed"
listed="$(qpdf --show-xref "$tmp/rt.pdf" | grep -c "uncompressed")"
kept="$(qpdf --object-streams=disable --compress-streams=n "$tmp/rt.pdf" "$tmp/gc.pdf"; qpdf --show-xref "$tmp/gc.pdf" | grep -c "uncompressed")"
[[ "$listed" == "$kept" ]] || fail "unreferenced objects in the roundtrip output ($listed vs $kept)"

# --- output rules ------------------------------------------------------------------------
expect_error same-file "The output must be a new file, different from the input." \
  "$dev" pdf-edit roundtrip "$tmp/in.pdf" "$tmp/./in.pdf"
expect_error output-exists "The output file already exists. Choose a new path." \
  "$dev" pdf-edit roundtrip "$tmp/in.pdf" "$tmp/rt.pdf"
expect_error file-not-found "" "$dev" pdf-edit roundtrip "$tmp/missing.pdf" "$tmp/x.pdf"
[[ ! -e "$tmp/x.pdf" ]] || fail "an output was written for a failed roundtrip"

# --- encrypted inputs, with and without a user password ----------------------------------
qpdf --encrypt user owner 256 -- "$tmp/in.pdf" "$tmp/locked.pdf"
qpdf --encrypt "" owner 256 -- "$tmp/in.pdf" "$tmp/open.pdf"
for f in locked open; do
  expect_error encrypted "Remove PDF password protection before editing." \
    "$dev" pdf-edit roundtrip "$tmp/$f.pdf" "$tmp/$f-out.pdf"
done
printf 'not a pdf' > "$tmp/junk.pdf"
expect_error invalid-pdf "" "$dev" pdf-edit roundtrip "$tmp/junk.pdf" "$tmp/junk-out.pdf"

# --- boxes ---------------------------------------------------------------------------------
make_pdf "$tmp/five.pdf" '
pages = [b"/MediaBox [0 0 612 792] /CropBox [-10 -10 700 700] /Rotate -90",
         b"/MediaBox [595 842 0 0]",
         b"/MediaBox [0 0 612 792] /TrimBox [0 0 100] /Rotate 45",
         b"/MediaBox [0 0 100 100] /BleedBox [0 0 100 100] /UserUnit 2",
         b""]
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>"]
objs += [b"<< /Type /Page /Parent 2 0 R %s >>" % p for p in pages]
pdf(objs, sys.argv[1])'
for p in 0 6; do
  expect_error page-range "Page numbers must be from 1 through 5." \
    "$dev" pdf-edit boxes "$tmp/five.pdf" --page "$p"
done
boxes() { "$dev" pdf-edit boxes "$tmp/five.pdf" --page "$@" > "$tmp/b.json"; }
boxes 1
expect_json "$tmp/b.json" "d['page_box'] == {'kind': 'MediaBox', 'x': 0, 'y': 0, 'width': 612, 'height': 792}"
expect_json "$tmp/b.json" "d['page_boxes'] == {'media': [0, 0, 612, 792], 'crop': [0, 0, 612, 700], 'trim': [0, 0, 612, 700], 'bleed': None, 'user_unit': 1, 'rotate': 270}"
expect_json "$tmp/b.json" "d['placed_content_bounds'] is None and d['page'] == 1"
boxes 2 --kinds TrimBox,MediaBox
expect_json "$tmp/b.json" "d['page_box'] == {'kind': 'MediaBox', 'x': 0, 'y': 0, 'width': 595, 'height': 842}"
expect_json "$tmp/b.json" "d['page_boxes']['code'] == 'invalid-page-box' and 'TrimBox inside MediaBox' in d['page_boxes']['message']"
boxes 3 --kinds TrimBox,MediaBox
expect_json "$tmp/b.json" "d['page_box'] == {'message': 'TrimBox does not contain four coordinates'}"
expect_json "$tmp/b.json" "d['page_boxes']['message'] == 'Page boxes must be finite rectangles, with TrimBox inside MediaBox.'"
boxes 4
expect_json "$tmp/b.json" "d['page_boxes']['bleed'] == [0, 0, 100, 100] and d['page_boxes']['user_unit'] == 2"
boxes 5
expect_json "$tmp/b.json" "d['page_box'] == {'message': 'Page is missing MediaBox/CropBox'}"
# An option value is taken whole, even when it begins with "-".
expect_error invalid-option "" "$dev" pdf-edit boxes "$tmp/five.pdf" --page 1 --kinds -MediaBox
expect_error invalid-option "" "$dev" pdf-edit boxes "$tmp/five.pdf" --page -1

# Placed content bounds: a page that only places an image has its bounds, also beside a
# reference to no object among its Contents (which is null); one stroked line leaves them
# unknown.
make_pdf "$tmp/placed.pdf" '
img = b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray"
page = lambda c: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 7 0 R >> >> /Contents %s >>" % c
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
     page(b"6 0 R"), page(b"[6 0 R 8 0 R]"), page(b"[6 0 R 9 0 R]"),
     stream(b"", b"q 100 0 0 50 10 20 cm /Im0 Do Q"),
     stream(img, b"\0"),
     stream(b"", b"0 0 m 10 10 l S")], sys.argv[1])'
placed() {
  "$dev" pdf-edit boxes "$tmp/placed.pdf" --page "$1" > "$tmp/b.json"
  expect_json "$tmp/b.json" "d['placed_content_bounds'] == $2"
}
placed 1 "{'x': 10, 'y': 20, 'width': 100, 'height': 50}"
placed 2 None
placed 3 "{'x': 10, 'y': 20, 'width': 100, 'height': 50}"

# --- labels --------------------------------------------------------------------------------
make_pdf "$tmp/labels.pdf" '
img = lambda cs: stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 " + cs, b"\0\0\0\0")
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /ExtGState << /G << /SMask << /S /Luminosity /G 8 0 R >> >> >> >> >>",
     img(b"/ColorSpace /DeviceRGB"),
     img(b"/ColorSpace [/Indexed /DeviceCMYK 0 <00000000>]"),
     img(b"/ImageMask true"),
     img(b"/ColorSpace 99 0 R"),
     stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", b"")], sys.argv[1])'
"$dev" pdf-edit labels "$tmp/labels.pdf" > "$tmp/l.json"
expect_json "$tmp/l.json" "d == {'cmyk_output_intent': False, 'images': [{'object': '4 0 R', 'color': 'RGB'}, {'object': '5 0 R', 'color': 'Indexed CMYK'}, {'object': '6 0 R', 'color': 'stencil mask'}, {'object': '7 0 R', 'color': 'unreadable'}], 'soft_mask_groups': ['8 0 R']}"

# --- normalize -----------------------------------------------------------------------------
make_pdf "$tmp/turn.pdf" '
ink = stream(b"", b"0 0 0 1 k 20 10 60 30 re f 1 0 0 0 k 50 40 100 40 re f")
moved = stream(b"", b"0 0 0 1 k 30 30 60 30 re f 1 0 0 0 k 60 60 100 40 re f")
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 /Contents 6 0 R >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [10 20 622 812] /Contents 7 0 R >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /UserUnit 2 /Contents 6 0 R >>",
     ink, moved], sys.argv[1])'
"$dev" pdf-edit normalize "$tmp/turn.pdf" "$tmp/upright.pdf" > "$tmp/n.json"
expect_json "$tmp/n.json" "d == {'page_count': 3}"
qpdf --check "$tmp/upright.pdf" > /dev/null || fail "normalize output does not pass qpdf --check"
leading_cm() {  # page number → the first line of its content
  qpdf --show-pages "$tmp/upright.pdf" > "$tmp/pages.txt"
  local contents
  contents="$(awk -v p="$1" '/^page /{n++} n==p && /content:/{getline; print $1; exit}' "$tmp/pages.txt")"
  qpdf --show-object="$contents" --filtered-stream-data "$tmp/upright.pdf" | head -n 1
}
[[ "$(leading_cm 1)" == "0 -1 1 0 -0 200 cm" ]] || fail "page 1 starts with $(leading_cm 1)"
[[ "$(leading_cm 2)" == "1 0 0 1 -10 -20 cm" ]] || fail "page 2 starts with $(leading_cm 2)"
[[ "$(leading_cm 3)" == "2 0 0 2 -0 -0 cm" ]] || fail "page 3 starts with $(leading_cm 3)"
for spec in "1 [0, 0, 100, 200]" "2 [0, 0, 612, 792]" "3 [0, 0, 400, 200]"; do
  read -r page media <<< "$spec"
  "$dev" pdf-edit boxes "$tmp/upright.pdf" --page "$page" > "$tmp/b.json"
  expect_json "$tmp/b.json" "d['page_boxes']['media'] == $media and d['page_boxes']['rotate'] == 0 and d['page_boxes']['user_unit'] == 1"
done

# Content that does not split into operations stops the normalisation.
for spec in "4 0 R|Cannot parse the complete PDF content stream safely."; do
  IFS='|' read -r contents message <<< "$spec"
  PYTHONPATH="$here" python3 -c "from pdf_objects import *; import sys
page = lambda c: b'<< /Type /Page /Parent 2 0 R /MediaBox [10 20 110 120] /Contents %s >>' % c
pdf([b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
     page(sys.argv[2].encode()), stream(b'', b'q 1 0 0 1 0 0')], sys.argv[1])" \
    "$tmp/broken.pdf" "$contents"
  expect_error invalid-pdf "$message" "$dev" pdf-edit normalize "$tmp/broken.pdf" "$tmp/broken-out.pdf"
  rm -f "$tmp/broken.pdf"
done

# The separations of each page match the input's up to edge pixels: every pixel lies within
# the range of the other image's 3 x 3 neighbourhood, give or take a mean excess of 0.7/255,
# with at most 1 % of the pixels off.
if command -v gs > /dev/null && command -v convert > /dev/null; then
  for f in turn upright; do
    mkdir -p "$tmp/$f"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r36 -sOutputFile="$tmp/$f/p%d.tif" \
      "$tmp/$f.pdf"
  done
  for a in "$tmp"/turn/p*\(*\).tif; do
    b="$tmp/upright/$(basename "$a")"
    [[ -f "$b" ]] || fail "no plane $(basename "$a") for the normalised file"
    convert "$a" -depth 8 "$tmp/a.pgm"
    convert "$b" -depth 8 "$tmp/b.pgm"
    python3 - "$tmp/a.pgm" "$tmp/b.pgm" "$(basename "$a")" <<'PY' || fail "planes differ: $(basename "$a")"
import sys
def read(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace(): pos += 1
        end = pos
        while not data[end:end + 1].isspace(): end += 1
        fields.append(data[pos:end]); pos = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h]
wa, ha, a = read(sys.argv[1])
wb, hb, b = read(sys.argv[2])
assert (wa, ha) == (wb, hb), (wa, ha, wb, hb)
def excess(x, y):
    total, off = 0, 0
    for j in range(ha):
        for i in range(wa):
            near = [y[jj * wa + ii] for jj in range(max(0, j - 1), min(ha, j + 2))
                    for ii in range(max(0, i - 1), min(wa, i + 2))]
            v = x[j * wa + i]
            e = max(0, v - max(near), min(near) - v)
            total += e
            off += e > 0
    return total / (wa * ha), off / (wa * ha)
for first, second in ((a, b), (b, a)):
    mean, share = excess(first, second)
    assert mean <= 0.7 and share <= 0.01, (sys.argv[3], mean, share)
PY
  done
else
  echo "gs or ImageMagick missing: separations of normalised pages not compared"
fi

echo "pdf-edit: all checks passed"
