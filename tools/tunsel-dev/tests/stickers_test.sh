#!/usr/bin/env bash
# End-to-end: the impose_stickers tool packs PDF and image designs, writes print, cut and
# print-and-cut PDFs with the manifest, merges repeated sheets, carries output intents and
# strips die lines; tunsel-dev stickers runs a request file.
. "$(dirname "$0")/tally_prelude.sh"
cd "$work" || exit 1

expect_eq() {  # expect_eq NAME ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
stickers() { "$dev" tool impose_stickers "$@" | jq -c '.structuredContent'; }
fixture() { python3 "$here/sticker_fixtures.py" "$@"; }
checked() {  # every PDF below the folder passes qpdf --check
  for f in "$1"/*/*.pdf; do qpdf --check "$f" >/dev/null 2>&1 || fail "qpdf --check $f"; done
}

fixture design front.pdf 50 30 2
fixture png back.png 600 300 300

# Refusals, each with the argument's own text.
refused() {  # refused NAME EXPECTED-MESSAGE ARGS...
  local name="$1" message="$2"
  shift 2
  expect_eq "$name" "$(stickers "$@" | jq -r '.error.message')" "$message"
}
paths_msg='the argument `paths` must be an array of file paths'
refused paths-missing "$paths_msg" --dry-run
refused paths-empty "$paths_msg" --paths '[]' --dry-run
refused paths-number "$paths_msg" --paths '[5]' --dry-run
refused paths-nul "$paths_msg" --paths '["front.pdf\u0000.txt"]' --dry-run
refused shape 'the argument `shape` must be rectangle, circle, die-cut or ready-sheet' \
  --paths front.pdf --shape die_cut --dry-run
refused packing 'the argument `packing` must be rows or grouped' \
  --paths front.pdf --packing grouped_parts --dry-run
for q in 2.5 -1 0; do
  refused "quantity $q" 'the argument `quantity` must be a positive integer' \
    --paths front.pdf --quantity "$q" --dry-run
done
refused size 'the argument `size_mm` must be two positive numbers: [width, height]' \
  --paths front.pdf --size-mm '[50, 0]' --dry-run
refused request 'the argument `request` must be an object' --paths front.pdf --request 5
refused no-out-dir 'give --out-dir <folder>, or use --dry-run' --paths missing.pdf
expect_eq too-many "$(stickers --paths front.pdf --quantity 1000000000000000 --dry-run |
  jq -r '.error.code')" too-many-items

# A dry run builds the request from the sources and fills the sheets, writing nothing.
stickers --paths '["front.pdf", "back.png"]' --out-dir dry --dry-run >dry.json
expect_eq dry-items "$(jq -c '[.request.items[] | [.id, .filename, .sourceFileIndex,
  .widthMm, .heightMm, .mirrorBleedEnabled]]' dry.json)" \
  '[["item-1","front.pdf",0,50,30,false],["item-2","back.png",1,50.8,25.4,true]]'
expect_eq dry-item-keys "$(jq -c '.request.items[0] | keys_unsorted' dry.json)" \
  '["id","filename","pageNumber","sourceFileIndex","widthMm","heightMm","quantity","cutShape","cutOffsetMm","bleedMm","mirrorBleedEnabled"]'
expect_eq dry-settings "$(jq -c '.request.settings | keys_unsorted' dry.json)" \
  '["mediaWidthMm","minSpacingMm","packingMode","oposMarksEnabled","manualCutMarksEnabled","fillRows"]'
expect_eq dry-out "$(jq -c '[.out_dir, .written, (.sheets | length), (keys_unsorted | length)]' \
  dry.json)" '[null,[],1,17]'
expect_eq dry-nothing-written "$(ls)" "$(ls | grep -v '^dry$')"
expect_eq dry-summary-keys "$(jq -c '.sheets[0] | keys_unsorted | length' dry.json)" 8

# Five identical sheets are written once, print-cut after print and cut, the manifest last.
fixture design tall.pdf 90 450 2
stickers --paths tall.pdf --quantity 10 --media-width-mm 100 --out-dir five --print-and-cut \
  >five.json
expect_eq five-written "$(jq -c '.written' five.json)" \
  '["five/print/tall-x5.pdf","five/cut/tall-x5.pdf","five/print-cut/tall-x5.pdf","five/manifest.json"]'
expect_eq five-manifest "$(jq -c '[.sheetCount, .totalSheetCount, .sheets[0].repeatCount,
  (.sheets[0] | keys_unsorted | last)]' five/manifest.json)" '[1,5,5,"printCutFile"]'
expect_eq five-summary-keys "$(jq -c '.sheets[0] | keys_unsorted | length' five.json)" 9
checked five
pdfinfo five/print/tall-x5.pdf | grep -q 'Page size: *266.457 x 2585.2' ||
  fail "five: page size $(pdfinfo five/print/tall-x5.pdf | grep 'Page size')"

# The print-and-cut page: Contents an array ending with the cut stream in CutContour.
qpdf --json --json-stream-data=inline --decode-level=all five/print-cut/tall-x5.pdf >pc.json
python3 - pc.json <<'PY' || fail "print-cut objects"
import base64, json, sys
objs = json.load(open(sys.argv[1]))["qpdf"][1]
val = lambda ref: objs["obj:" + ref]["value"]
page = next(v["value"] for v in objs.values() if isinstance(v.get("value"), dict)
            and v["value"].get("/Type") == "/Page")
cut = objs["obj:" + page["/Contents"][-1]]["stream"]
text = base64.b64decode(cut["data"]).decode()
assert " ".join(text.split()).startswith(
    "q /TunselCutOverprint gs /CutContour CS 1 SCN 0.25 w 1 j 1 J"), text[:80]
assert len(page["/Contents"]) == 2
space = val(page["/Resources"]["/ColorSpace"]["/CutContour"])
assert space[:3] == ["/Separation", "/CutContour", "/DeviceCMYK"], space
assert space[3]["/C1"] == [0, 1, 0, 0] and space[3]["/N"] == 1, space
gs = val(page["/Resources"]["/ExtGState"]["/TunselCutOverprint"])
assert gs["/OP"] is True and gs["/op"] is True and gs["/OPM"] == 1, gs
PY

# The CutContour plate follows the cut rectangle, 5 mm in for an offset of -5.
stickers --paths front.pdf --cut-offset-mm -5 --out-dir inset --print-and-cut >/dev/null
checked inset
separate() { gs -q -dNOPAUSE -dBATCH -sDEVICE=tiffsep -sCompression=none -r72 -sOutputFile="$1" "$2"; }
separate sep.tif inset/print-cut/front.pdf
separate print.tif inset/print/front.pdf
[ -f 'print(CutContour).tif' ] && fail "tiffsep: the print file has a CutContour plate"
# The plates' pixels (a TIFF's header carries the time it was written).
python3 - <<'PY' || fail "tiffsep plates"
import struct
def pixels(path):
    data = open(path, "rb").read()
    order = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        entry = data[ifd + 2 + 12 * i:ifd + 14 + 12 * i]
        tag, kind, n = struct.unpack(order + "HHI", entry[:8])
        code, size = ("H", 2) if kind == 3 else ("I", 4)
        raw = entry[8:12] if size * n <= 4 else data[struct.unpack(order + "I", entry[8:12])[0]:][:size * n]
        tags[tag] = list(struct.unpack(order + code * n, raw[:size * n]))
    width = tags[256][0]
    rows = b"".join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
    return width, rows
for ink in ("Cyan", "Magenta", "Yellow", "Black"):
    assert pixels("sep(%s).tif" % ink) == pixels("print(%s).tif" % ink), ink
w, cut = pixels("sep(CutContour).tif")
inked = [(i % w, i // w) for i, v in enumerate(cut) if v < 128]  # tiffsep: 0 is full ink
assert inked, "no CutContour ink"
mm = 72 / 25.4
xs = sorted({x for x, _ in inked})
# Cut rectangle 5 mm inside the 50 mm trim, which starts 2 mm into the 54 mm page.
assert abs(xs[0] - 7 * mm) <= 1.5 and abs(xs[-1] - 47 * mm) <= 1.5, (xs[0], xs[-1])
PY

# A die line in /OC /CutContour: chosen, gone from print, drawn in cut at the same place.
fixture diecut die.pdf
stickers --paths die.pdf --shape die-cut --bleed-mm 0 --out-dir die >die.json
expect_eq die-id "$(jq -c '.request.items[0].selectedPdfCutLineIds' die.json)" '["p1-o7"]'
checked die
pdftoppm -r 72 die/print/die.pdf print
pdftoppm -r 72 die/cut/die.pdf cut
python3 - print-1.ppm cut-1.ppm <<'PY' || fail "die line pixels"
import sys
def ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return w, h, parts[4]
w, h, printed = ppm(sys.argv[1])
_, _, cut = ppm(sys.argv[2])
px = lambda d, x, y: d[3 * (y * w + x): 3 * (y * w + x) + 3]
x, y = round(5 * 72 / 25.4), h // 2  # the die line's left edge, 5 mm in
assert max(abs(a - b) for a, b in zip(px(printed, x, y), px(printed, 2, y))) < 8, "line printed"
assert px(cut, x, y)[0] < 128 and px(cut, 2, y)[0] > 200, "line not cut there"
PY

# Output intents X, X and Y on one sheet: one warning naming y.pdf, X kept.
fixture design x1.pdf 40 30 0 X
fixture design x2.pdf 40 30 0 X
fixture design y.pdf 40 30 0 Y
stickers --paths '["x1.pdf", "x2.pdf", "y.pdf"]' --bleed-mm 0 --out-dir intents >intents.json
expect_eq intents-finding "$(jq -c '[.findings[] | [.code, .severity, .files]]' intents.json)" \
  '[["output-intents-differ","warning",["y.pdf"]]]'
qpdf --json intents/print/x1_x2_y.pdf | grep -q '"/OutputConditionIdentifier": "u:X"' ||
  fail "intents: X not kept"
stickers --paths '["x1.pdf", "x2.pdf", "y.pdf"]' --bleed-mm 0 --out-dir plain \
  --no-document-settings >plain.json
expect_eq plain-findings "$(jq -c '.findings' plain.json)" '[]'
qpdf --json plain/print/x1_x2_y.pdf | grep -q OutputIntents && fail "plain: output intents kept"

# An image keeps its coding, or is placed as pixels grown by the bleed.
stickers --paths back.png --out-dir kept >/dev/null
stickers --paths back.png --out-dir converted --convert-images >/dev/null
expect_eq kept-image "$(pdfimages -list kept/print/back.pdf | awk 'NR > 2 {print $4 "x" $5, $6}' |
  sort -u)" "600x300 rgb"
expect_eq converted-image "$(pdfimages -list converted/print/back.pdf |
  awk 'NR > 2 {print $4 "x" $5, $6}')" "648x348 rgb"

# A source named with inner dots keeps them; an existing file is replaced.
cp front.pdf v1..2.pdf
stickers --paths v1..2.pdf --out-dir dots >/dev/null
stickers --paths v1..2.pdf --out-dir dots >dots.json
expect_eq dots "$(jq -c '.written[0]' dots.json)" '"dots/print/v1..2.pdf"'

# The driver runs a request file.
printf '{"items":[{"id":"a","filename":"front.pdf","pageNumber":1,"sourceFileIndex":0,"widthMm":50,"heightMm":30,"quantity":2,"cutShape":"circle","cutOffsetMm":0}],"settings":{"mediaWidthMm":200,"fillRows":false}}' >req.json
"$dev" stickers req.json front.pdf --out-dir driver >driver.json || fail "driver: exit status"
expect_eq driver "$(jq -c '[.sheets[0].placements, (.written | length)]' driver.json)" '[2,3]'

[ "$failures" -eq 0 ] && echo "all sticker checks passed"
exit "$failures"
