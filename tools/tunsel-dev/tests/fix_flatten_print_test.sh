#!/usr/bin/env bash
# Flattened pages print as before: Ghostscript's separations of each output of `tunsel-dev fix
# flatten` against those of its input at 72 dpi, spot plate included, for a letter page with a
# spot (flattened at 300 dpi), an embedded-font text page (no font left), an annotation page
# (the printing annotation drawn in, no Annots left) and a page whose MediaBox is given
# upper-right first.
. "$(dirname "$0")/test_prelude.sh"
make_pdf() { PYTHONPATH="$here" "$py" -c "from flatten_fixtures import *; import sys; $2" "$1"; }
qdf() { qpdf --qdf --object-streams=disable "$1" "$2"; }
if ! command -v gs > /dev/null; then
  echo "SKIP: Ghostscript is not installed" >&2
  exit 0
fi

make_pdf "$tmp/spot.pdf" 'letter(sys.argv[1])'
"$dev" fix flatten "$tmp/spot.pdf" "$tmp/spot-flat.pdf" --dpi 300 > /dev/null \
  || fail "fix flatten failed on the spot page"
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
