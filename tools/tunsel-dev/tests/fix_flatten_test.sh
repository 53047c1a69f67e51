#!/usr/bin/env bash
# End-to-end test of `tunsel-dev fix flatten`: a letter page with a spot at 300 dpi as qpdf,
# pdfimages and the content see it (13 DeviceN bands, their placement, the tint program), the
# refusals, what the document keeps, and Ghostscript's separations of each output against its
# input at 72 dpi (spot plate included) for the spot, text, annotation and mirrored-box pages.
set -euo pipefail
dev="$1"
src="${TUNSEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)}"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3

cat > "$tmp/pdf.py" <<'PY'
from pdf_objects import stream, pdf as write_pdf
def pdf(objs, path, catalog=b""):
    write_pdf([b"<< /Type /Catalog /Pages 2 0 R %s >>" % catalog] + list(objs), path)
GOLD = (b"[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        b"/C1 [0.1 0.5 0 0.2] /N 1 >>]")
ART = (b"0.6 0.2 0 0 k 72 500 300 200 re f /Gold cs 0.8 scn 200 300 250 300 re f "
       b"0 0 0 1 k 100 100 m 500 150 l 300 400 l h f")
# Pages 3, 4, ... of `count` letter pages drawing ART; `page` extra entries per page.
def letter(path, count=1, box=b"[0 0 612 792]", page=b"", catalog=b"", extra=(), art=ART):
    n = 3 + count
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(count))
    objs = [b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count)]
    objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox %s /Contents %d 0 R "
             b"/Resources << /ColorSpace << /Gold %d 0 R >> >> %s >>" % (box, n, n + 1, page)
             for _ in range(count)]
    objs += [stream(b"", art), GOLD] + list(extra)
    pdf(objs, path, catalog)
PY
make_pdf() { PYTHONPATH="$tmp:$here" "$py" -c "from pdf import *; import sys; $2" "$1"; }
. "$here/json_checks.sh"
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

# --- Pages that must print as before.
square() {  # a form XObject stream drawing a 40 x 40 square in the given CMYK colour
  echo "stream(b\"/Type /XObject /Subtype /Form /BBox [0 0 40 40]\", b\"$1 k 0 0 40 40 re f\")"
}
make_pdf "$tmp/annot.pdf" "letter(sys.argv[1], page=b'/Annots [<< /Type /Annot /Subtype /Square /Rect [400 600 440 640] /F 4 /AP << /N 6 0 R >> >> << /Type /Annot /Subtype /Square /Rect [400 650 440 690] /F 6 /AP << /N 7 0 R >> >> << /Type /Annot /Subtype /Link /Rect [50 50 90 90] >>]', extra=[$(square "0 1 0 0"), $(square "1 0 0 0")])"
make_pdf "$tmp/mirrored.pdf" 'letter(sys.argv[1], box=b"[612 792 0 0]")'
cp "$src/libs/tunsel/tests/fixtures/text/truetype.pdf" "$tmp/text.pdf"
for name in annot mirrored text; do
  "$dev" fix flatten "$tmp/$name.pdf" "$tmp/$name-flat.pdf" --dpi 150 > "$tmp/$name.json" \
    || fail "fix flatten failed on the $name page"
done
expect_json "$tmp/annot.json" "d['pages'][0]['annotations_flattened'] == 1"
qdf "$tmp/annot-flat.pdf" "$tmp/annot-qdf.pdf"
! grep -aq "/Annots" "$tmp/annot-qdf.pdf" || fail "the flattened annotation page kept Annots"
[[ -z "$(pdffonts "$tmp/text-flat.pdf" | awk 'NR > 2')" ]] || fail "fonts left: $(pdffonts "$tmp/text-flat.pdf")"

# Ghostscript's planes of input and output at 72 dpi: every pixel within the range of the
# other image's 3 x 3 neighbourhood, up to a mean excess of 0.7/255 and 1 % of pixels.
cat > "$tmp/neighbourhood.py" <<'PY'
import sys
def excess(a, b, w, h):
    total, off = 0, 0
    for i in range(w * h):
        v = a[i]
        if v == b[i]:
            continue
        y, x = divmod(i, w)
        lo, hi = 255, 0
        for ny in range(max(0, y - 1), min(h, y + 2)):
            for nx in range(max(0, x - 1), min(w, x + 2)):
                n = b[ny * w + nx]
                lo, hi = min(lo, n), max(hi, n)
        e = lo - v if v < lo else v - hi if v > hi else 0
        if e:
            total += e
            off += 1
    return total / (w * h), off / (w * h)
w, h = int(sys.argv[1]), int(sys.argv[2])
bad = False
for name, pa, pb in zip(sys.argv[3::3], sys.argv[4::3], sys.argv[5::3]):
    a, b = open(pa, "rb").read(), open(pb, "rb").read()
    if len(a) != w * h or len(b) != w * h:
        sys.exit("%s: planes of %d and %d bytes" % (name, len(a), len(b)))
    for mean, share in (excess(a, b, w, h), excess(b, a, w, h)):
        if mean > 0.7 or share > 0.01:
            print("%s: mean excess %.3f/255, %.2f %% of pixels" % (name, mean, share * 100),
                  file=sys.stderr)
            bad = True
sys.exit(1 if bad else 0)
PY
for name in spot annot mirrored text; do
  for side in in out; do
    pdf="$tmp/$name.pdf"
    [[ "$side" == out ]] && pdf="$tmp/$name-flat.pdf"
    mkdir -p "$tmp/gs-$name-$side"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -dOverprint=/simulate -r72 \
      -sOutputFile="$tmp/gs-$name-$side/p%d.tif" "$pdf" || fail "$name: Ghostscript failed on $side"
    mogrify -format gray -depth 8 "$tmp/gs-$name-$side"/*.tif
  done
  args=()
  for plane in "$tmp/gs-$name-in"/p1\(*\).gray; do
    ink="$(basename "$plane")"
    [[ -e "$tmp/gs-$name-out/$ink" ]] || fail "$name: the output has no plane $ink"
    args+=("$name $ink" "$plane" "$tmp/gs-$name-out/$ink")
  done
  [[ "$name" != spot ]] || [[ -e "$tmp/gs-spot-out/p1(Gold).gray" ]] || fail "no Gold plate"
  size="$(identify -format '%w %h\n' "$tmp/gs-$name-in/p1.tif" | head -1)"
  "$py" "$tmp/neighbourhood.py" $size "${args[@]}" || fail "$name: the planes differ"
done
echo "OK"
