#!/usr/bin/env bash
# End-to-end test of `tunsel-dev flatten-bands`: the band layout of an A4 page at 300 dpi as
# qpdf and pdfimages see it, the components of a spot page, and the round trip: Ghostscript's
# tiffsep planes of the flattened file equal our separations of the source page per ink (a
# one-pixel edge tolerance, mean under 1/255) at 72 and 150 dpi, for process, spot, CropBox,
# Rotate 90, DeviceN and overprint pages. The output may not name the input.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/analysis"

# --- An A4 page at 300 dpi: 14 band images, the last 180 rows, placed from the top down.
"$dev" flatten-bands "$fixtures/a4.pdf" --page 1 --dpi 300 --out "$tmp/a4.pdf" > "$tmp/a4.json" \
  || fail "flatten-bands failed on the A4 page"
qpdf --check "$tmp/a4.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
grep -q "No syntax or stream encoding errors" "$tmp/qpdf.txt" || fail "qpdf: $(cat "$tmp/qpdf.txt")"
pdfimages -list "$tmp/a4.pdf" | awk 'NR > 2 { print $3, $4, $5, $6 }' > "$tmp/list.txt"
{ for i in $(seq 13); do echo "image 2480 256 cmyk"; done; echo "image 2480 180 cmyk"; } \
  > "$tmp/want.txt"
diff "$tmp/want.txt" "$tmp/list.txt" > /dev/null || fail "pdfimages lists: $(cat "$tmp/list.txt")"
"$py" - "$tmp/a4.json" <<'PY' || fail "A4 report"
import json, sys
d = json.load(open(sys.argv[1]))
assert (d["width_px"], d["height_px"]) == (2480, 3508), d
names = [i["name"] for i in d["images"]]
assert names == ["Ink%d" % i for i in range(14)], names
# The operands are 32-bit reals (and the page size is read from 32-bit reals of the file).
near = lambda a, b: abs(a - b) <= 1e-4
last = d["images"][13]
assert last["height"] == 180, last
assert near(last["cm"][3], 180 * 841.89 / 3508), last
assert last["cm"][5] == 0, last
for i, image in enumerate(d["images"]):
    assert near(image["cm"][0], 595.276) and image["cm"][4] == 0, image
    assert near(image["cm"][5], 841.89 - (256 * i + image["height"]) * 841.89 / 3508), image
    assert image["object"].endswith(" 0 R"), image
assert d["warnings"] == [], d
PY

# --- Four process inks and two spots: six components in plane order.
"$dev" flatten-bands "$fixtures/flatten.pdf" --page 2 --dpi 72 --out "$tmp/spots.pdf" \
  > "$tmp/spots.json" || fail "flatten-bands failed on the spot page"
pdfimages -list "$tmp/spots.pdf" | awk 'NR > 2 { print $7 }' | sort -u > "$tmp/comps.txt"
[[ "$(cat "$tmp/comps.txt")" == 6 ]] || fail "spot page images have $(cat "$tmp/comps.txt") components"
object="$("$py" -c "import json,sys; print(json.load(open(sys.argv[1]))['images'][0]['object'].split()[0])" "$tmp/spots.json")"
qpdf --show-object="$object" "$tmp/spots.pdf" > "$tmp/image.txt"
grep -q "/DeviceN \[ /Cyan /Magenta /Yellow /Black /SpotRed /SpotBlue \]" "$tmp/image.txt" \
  || fail "spot page colour space: $(cat "$tmp/image.txt")"

# --- Same file: refused before anything is written.
cp "$fixtures/a4.pdf" "$tmp/in.pdf"
ln -s "$tmp/in.pdf" "$tmp/link.pdf"
for out in "$tmp/in.pdf" "$tmp/link.pdf"; do
  if "$dev" flatten-bands "$tmp/in.pdf" --page 1 --dpi 72 --out "$out" 2> "$tmp/err.txt"; then
    fail "an output naming the input was accepted"
  fi
  grep -q '"same-file"' "$tmp/err.txt" || fail "same-file: $(cat "$tmp/err.txt")"
done
cmp -s "$tmp/in.pdf" "$fixtures/a4.pdf" || fail "the input changed"

# --- The round trip through Ghostscript.
if ! command -v gs > /dev/null; then
  echo "SKIP: Ghostscript is not installed; the round trip is not checked" >&2
  exit 0
fi
labels=(process spots cropbox rotate-90 devicen overprint)
pages=(1 2 3 4 5 6)
flat=()
for page in "${pages[@]}"; do
  "$dev" flatten-bands "$fixtures/flatten.pdf" --page "$page" --dpi 150 \
    --out "$tmp/flat-$page.pdf" > /dev/null || fail "${labels[$((page - 1))]}: flatten-bands failed"
  flat+=("$tmp/flat-$page.pdf")
done
for dpi in 72 150; do
  # All flattened files in one run: flattened page n is tiffsep's page n.
  gsdir="$tmp/gs-$dpi"
  mkdir -p "$gsdir"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r"$dpi" -sOutputFile="$gsdir/p%d.tif" \
    "${flat[@]}" || fail "Ghostscript cannot render the flattened files"
  for page in "${pages[@]}"; do
    "$dev" separations "$fixtures/flatten.pdf" --page "$page" --dpi "$dpi" \
      --out "$tmp/sep-$dpi" > "$tmp/sep-$dpi-$page.json" || fail "page $page: separations failed"
  done
  # Every plane as raw gray bytes beside its TIFF, in two runs.
  mogrify -format gray -depth 8 "$gsdir"/p*.tif
  mogrify -format gray -depth 8 "$tmp/sep-$dpi"/page-*/*.tif
  "$py" - "$tmp" "$dpi" "$here/plane_compare.py" "${labels[@]}" <<'PY' || fail "round trip at $dpi dpi"
import json, os, sys
tmp, dpi, compare, labels = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
sys.path.insert(0, os.path.dirname(compare))
from plane_compare import mean_difference
failed = False
for page, label in enumerate(labels, 1):
    d = json.load(open("%s/sep-%s-%d.json" % (tmp, dpi, page)))["pages"][0]
    w, h = d["width_px"], d["height_px"]
    for f in d["colorants"]:
        ours = "%s/sep-%s/page-%d/%s.gray" % (tmp, dpi, page, os.path.splitext(f["file"])[0])
        theirs = "%s/gs-%s/p%d(%s).gray" % (tmp, dpi, page, f["name"])
        if not os.path.exists(theirs):
            sys.exit("%s: Ghostscript made no plane for %s" % (label, f["name"]))
        a, b = open(ours, "rb").read(), open(theirs, "rb").read()
        if len(a) != w * h or len(b) != w * h:
            sys.exit("%s, %s: planes of %d and %d bytes for %d x %d" % (label, f["name"], len(a),
                                                                       len(b), w, h))
        mean = mean_difference(a, b, w, h)
        if mean >= 1:
            print("FAIL: %s at %s dpi: %s differs by %.3f/255 on average" % (label, dpi, f["name"],
                                                                            mean), file=sys.stderr)
            failed = True
sys.exit(1 if failed else 0)
PY
done
echo "OK"
