#!/usr/bin/env bash
# End-to-end test of `tunsel-dev add-bleed`: the output as an incremental update (qpdf, the
# boxes by pdfinfo, the edge images by pdfimages), Ghostscript's plates of the trim and of the
# bleed, isolated artwork with its annotation groups, reuse of hidden art, rotation, UserUnit,
# page selection, and every refusal with nothing written.
. "$(dirname "$0")/test_prelude.sh"
dev="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
[[ -n "${KEEP_TMP:-}" ]] && trap 'echo "kept $tmp"' EXIT
python3 "$here/bleed_fixtures.py" "$tmp"
json() { jq -c "$2" "$1"; }  # FILE FILTER: the compact JSON of the filter's result
checks="$tmp/checks.txt"      # plane checks, run together by bleed_check.py at the end
: > "$checks"

# --- A spot stripe and K across the top, filled on every side ---------------------------------
"$dev" add-bleed "$tmp/art.pdf" "$tmp/fill.pdf" --method fill > "$tmp/fill.json"
qpdf --check "$tmp/fill.pdf" > /dev/null || fail "qpdf --check"
size=$(stat -c %s "$tmp/art.pdf")
cmp -n "$size" "$tmp/art.pdf" "$tmp/fill.pdf" || fail "the input is not the prefix"
xref=$(tail -2 "$tmp/art.pdf" | head -1)
grep -aq "/Prev $xref" "$tmp/fill.pdf" || fail "/Prev is not the input's xref $xref"
qpdf --show-object=1 "$tmp/fill.pdf" | grep -q "/Version /1.7" || fail "catalog version"
pdfinfo -box "$tmp/fill.pdf" > "$tmp/boxes.txt"
grep -q "TrimBox: *0.00 *0.00 *204.00 *136.00" "$tmp/boxes.txt" || fail "trim box"
grep -q "BleedBox: *-8.50 *-8.50 *212.50 *144.50" "$tmp/boxes.txt" || fail "bleed box"
grep -q "MediaBox: *-8.50 *-8.50 *212.50 *144.50" "$tmp/boxes.txt" || fail "media box"
grep -q "CropBox: *-8.50 *-8.50 *212.50 *144.50" "$tmp/boxes.txt" || fail "crop box"
pdfimages -list "$tmp/fill.pdf" | awk 'NR > 2 {print $4, $5, $6, $7}' | sort > "$tmp/images.txt"
printf '36 567 devn 5\n36 567 devn 5\n922 36 devn 5\n922 36 devn 5\n' | diff - "$tmp/images.txt" \
  || fail "edge images"
[[ "$(json "$tmp/fill.json" '[.pages[0].edges[] | [.edge, .code, .reused_mm, (.generated_mm * 1e9 | round)]]')" == \
   '[["top","fill",0,3000000000],["right","fill",0,3000000000],["bottom","fill",0,3000000000],["left","fill",0,3000000000]]' ]] \
  || fail "edge records: $(cat "$tmp/fill.json")"
[[ "$(json "$tmp/fill.json" '[.out, .written, .pages[0].colorants]')" == \
   "[\"$tmp/fill.pdf\",true,[\"Cyan\",\"Magenta\",\"Yellow\",\"Black\",\"PANTONE 185 C\"]]" ]] \
  || fail "report head"

# Plates: the trim as before, the first bleed millimetre close to the last trim one, the bleed
# under the stripe on the spot plate only; mirror the same; runs repeat byte for byte.
planes() {  # PDF DIR DPI [gs options]: DIR/<ink>.raw and DIR/size
  local pdf="$1" dir="$2" dpi="$3"
  shift 3
  mkdir -p "$dir"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -dOverprint=/simulate -r"$dpi" "$@" \
    -sOutputFile="$dir/p.tif" "$pdf"
  for t in "$dir"/p\(*\).tif; do
    local name="${t##*/p(}"
    convert "$t" -depth 8 "gray:$dir/${name%).tif}.raw"
  done
  identify -format "%w %h\n" "$dir/p(Black).tif" > "$dir/size"
}
inks=(Cyan Magenta Yellow Black "PANTONE 185 C")
planes "$tmp/art.pdf" "$tmp/in-trim" 72 -dUseTrimBox
# The plates are compared at 180 dpi, where the page is a whole number of pixels: at 300 dpi its
# 566.67 rows leave the top row of the rendered strip partly off the page (the raster grid
# keeps the page's bottom edge), and that row, at the edge, is what the bleed continues.
for method in fill mirror; do
  out="$tmp/$method-180.pdf"
  "$dev" add-bleed "$tmp/art.pdf" "$out" --method "$method" --dpi 180 > /dev/null
  "$dev" add-bleed "$tmp/art.pdf" "$tmp/$method-again.pdf" --method "$method" --dpi 180 > /dev/null
  cmp -s "$out" "$tmp/$method-again.pdf" || fail "$method runs differ"
  planes "$out" "$tmp/$method-trim" 72 -dUseTrimBox
  planes "$out" "$tmp/$method-bleed" 254
  read -r w h < "$tmp/$method-bleed/size"
  # Below the stripe (x 65..85 pt of the trim, 8.5 pt inside the rendered box) in the bottom
  # bleed: spot ink only.
  box="260 $((h - 25)) 330 $((h - 5))"
  for ink in "${inks[@]}"; do
    echo "same 204 136 0.5 $tmp/in-trim/$ink.raw | $tmp/$method-trim/$ink.raw" >> "$checks"
    echo "edges $w $h 30 10 $tmp/$method-bleed/$ink.raw" >> "$checks"
    if [[ "$ink" == PANTONE* ]]; then
      echo "above $w $h $box 200 $tmp/$method-bleed/$ink.raw" >> "$checks"
    else
      echo "below $w $h $box 10 $tmp/$method-bleed/$ink.raw" >> "$checks"
    fi
  done
done
"$dev" add-bleed "$tmp/art.pdf" --method mirror --dry-run > "$tmp/mirror.json"
[[ "$(json "$tmp/mirror.json" '[.out, .written, .dry_run, .mirror_gate, [.pages[0].edges[].code]]')" == \
   '[null,false,true,false,["mirror-fallback","mirror-fallback","mirror-fallback","mirror-fallback"]]' ]] \
  || fail "mirror dry run"

# --- Isolated artwork with its annotations ------------------------------------------------------
"$dev" add-bleed "$tmp/annotations.pdf" "$tmp/annot.pdf" > "$tmp/annot.json"
qpdf --check "$tmp/annot.pdf" > /dev/null || fail "qpdf --check of the annotations page"
[[ "$(json "$tmp/annot.json" '[.pages[0].isolated_artwork, .pages[0].preserved_appearances]')" == "[true,2]" ]] \
  || fail "isolated artwork"
qpdf --qdf --object-streams=disable "$tmp/annot.pdf" "$tmp/annot.qdf"
python3 - "$tmp/annot.qdf" <<'PY' || fail "artwork form and groups"
import re, sys
# qdf writes every dictionary with its keys sorted; whitespace is collapsed here.
text = open(sys.argv[1], "rb").read().decode("latin-1")
objs = {k: " ".join(v.split()) for k, v in re.findall(r"\n(\d+) 0 obj\n(.*?)\nendobj", text, re.S)}
def one(test):
    found = [k for k, v in objs.items() if test(v)]
    assert len(found) == 1, found
    return found[0], objs[found[0]]
_, page = one(lambda v: "/Type /Page " in v or v.endswith("/Type /Page >>"))
assert "/Group << /CS /DeviceCMYK /I true /K false /S /Transparency >>" in page, page
_, art = one(lambda v: "/FormType 1" in v)
assert "/BBox [ 0 0 204 136 ]" in art and "/Group << /CS /DeviceRGB /I true" in art, art
assert art.count(" BDC ") == 2 and art.count(" Do EMC Q") == 2, art
_, catalog = one(lambda v: "/Type /Catalog" in v)
assert catalog.count("/Event") == 4, catalog
on = re.search(r"/ON \[ (\d+) 0 R \]", catalog).group(1)
off = re.search(r"/OFF \[ (\d+) 0 R \]", catalog).group(1)
for number, flags in ((on, 4), (off, 0)):
    group = objs[number]
    assert "/TunselAnnotationAppearance << /Flags %d /Version 1 >>" % flags in group, group
empty, _ = one(lambda v: "/BBox [ 0 0 1 1 ]" in v)
annots = [v for v in objs.values() if "/Type /Annot" in v]
assert sum("/AP << /N %s 0 R >>" % empty in a for a in annots) == 2, annots
hidden = next(a for a in annots if "/F 2 " in a)
assert "/N %s 0 R" % empty not in hidden, hidden
PY
planes "$tmp/annotations.pdf" "$tmp/annot-in" 72 -dUseTrimBox -dPrinted
planes "$tmp/annot.pdf" "$tmp/annot-out" 72 -dUseTrimBox -dPrinted
# The stamp (blue) prints once, the screen-only square (green) not at all: cyan and black as
# before. Ghostscript composites the 50 % red square inside the isolated RGB form and then into
# the CMYK page a little differently from an RGB page group, so magenta and yellow are left out.
for ink in Cyan Black; do
  echo "same 204 136 0.5 $tmp/annot-in/$ink.raw | $tmp/annot-out/$ink.raw" >> "$checks"
done

# --- Hidden art, boxes only, rotation, UserUnit, selection -------------------------------------
"$dev" add-bleed "$tmp/k_left.pdf" "$tmp/k_auto.pdf" > "$tmp/k_auto.json"
[[ "$(json "$tmp/k_auto.json" '.pages[0].edges[3] | [.code, (.reused_mm * 1e9 | round)]')" == \
   '["hidden-content",3000000000]' ]] || fail "hidden K reused: $(cat "$tmp/k_auto.json")"
"$dev" add-bleed "$tmp/k_left.pdf" "$tmp/k_fill.pdf" --method fill > /dev/null
planes "$tmp/k_auto.pdf" "$tmp/k_auto" 72 -dUseBleedBox
planes "$tmp/k_fill.pdf" "$tmp/k_fill" 72 -dUseBleedBox
read -r w h < "$tmp/k_auto/size"
# The left bleed: the hidden K with auto; with fill the magenta of the trim, the K hidden.
echo "above $w $h 0 10 6 100 240 $tmp/k_auto/Black.raw" >> "$checks"
echo "below $w $h 0 10 6 100 10 $tmp/k_fill/Black.raw" >> "$checks"
echo "above $w $h 0 10 6 100 240 $tmp/k_fill/Magenta.raw" >> "$checks"

"$dev" add-bleed "$tmp/wide_bleed.pdf" "$tmp/wide_out.pdf" > "$tmp/wide.json"
cmp -s "$tmp/wide_bleed.pdf" "$tmp/wide_out.pdf" || fail "nothing to do, yet the bytes changed"
[[ "$(json "$tmp/wide.json" .changed)" == false ]] || fail "wide bleed changed"

"$dev" add-bleed "$tmp/rotate90.pdf" --dry-run > "$tmp/rot.json"
[[ "$(json "$tmp/rot.json" '[.pages[0].edges[].edge]')" == '["right","bottom","left","top"]' ]] \
  || fail "rotated edge names"
"$dev" add-bleed "$tmp/user_unit2.pdf" --dry-run > "$tmp/uu.json"
[[ "$(json "$tmp/uu.json" '.pages[0].bleed_box | [.left, .right] | map(. * 1000 | round)')" == \
   "[-4252,104252]" ]] || fail "UserUnit bleed box"
"$dev" add-bleed "$tmp/art2.pdf" --pages 2 --dry-run > "$tmp/sel.json"
[[ "$(json "$tmp/sel.json" '[.pages[].page]')" == "[2]" ]] || fail "--pages 2"

# --- Refusals: codes and texts, nothing written ------------------------------------------------
refuse() {  # CODE MESSAGE ARGS...: the error record, and no output file
  local code="$1" message="$2"
  shift 2
  rm -f "$tmp/refused.pdf"
  if "$dev" add-bleed "$@" 2> "$tmp/err.json" > /dev/null; then fail "accepted: $*"; fi
  [[ "$(jq -r '.error.code + "|" + .error.message' "$tmp/err.json")" == "$code|$message" ]] \
    || fail "$*: $(cat "$tmp/err.json")"
  [[ ! -e "$tmp/refused.pdf" ]] || fail "$*: an output was written"
}
out="$tmp/refused.pdf"
refuse invalid-option "mm must be a finite number above zero." "$tmp/art.pdf" "$out" --mm 0
refuse invalid-option "dpi must be a finite number above zero." "$tmp/art.pdf" "$out" --dpi -1
refuse invalid-option "context_mm must be a finite number above zero." "$tmp/art.pdf" "$out" --context-mm 0
refuse invalid-option "Requested bleed is too large for PDF coordinates." "$tmp/art.pdf" "$out" --mm 1e40
refuse page-range "A selected page does not exist." "$tmp/art2.pdf" "$out" --pages 0
refuse page-range "A selected page does not exist." "$tmp/art2.pdf" "$out" --pages 3
refuse encrypted "Remove PDF password protection before adding bleed." "$tmp/encrypted.pdf" "$out"
"$dev" add-bleed "$tmp/not.pdf" "$out" 2> "$tmp/err.json" > /dev/null && fail "a non-PDF passed"
[[ "$(jq -r .error.code "$tmp/err.json")" == "invalid-pdf" ]] || fail "non-PDF code"
refuse image-too-large "Bleed edge bands exceed 32 MiB of ink samples. Reduce dpi or context_mm, or process fewer pages." \
  "$tmp/art.pdf" "$out" --dpi 1200 --context-mm 500
refuse unsupported-colorant "Bleed supports at most 32 colorants with lossless UTF-8 names." \
  "$tmp/spots29.pdf" "$out" --dpi 72
"$dev" add-bleed "$tmp/spots28.pdf" --dpi 72 --dry-run > /dev/null || fail "32 colorants refused"
refuse out-required "Give --out for the new PDF, or use --dry-run." "$tmp/art.pdf"
cp "$tmp/art.pdf" "$tmp/refused.pdf"
if "$dev" add-bleed "$tmp/art.pdf" "$tmp/refused.pdf" 2> "$tmp/err.json" > /dev/null; then fail "replaced"; fi
[[ "$(jq -r .error.code "$tmp/err.json")" == "output-exists" ]] || fail "output-exists"
cmp -s "$tmp/art.pdf" "$tmp/refused.pdf" || fail "an existing output was changed"
(cd "$tmp" && refuse same-file "The output must be a new file, different from the input." art.pdf ./art.pdf --dry-run)
refuse same-file "The output must be a new file, different from the input." "$tmp/art.pdf" "$tmp/art.pdf"
"$dev" add-bleed "$tmp/art.pdf" "$tmp/dry.pdf" --dry-run > "$tmp/dry.json"
[[ ! -e "$tmp/dry.pdf" ]] || fail "a dry run wrote its output"
[[ "$(json "$tmp/dry.json" '[.out, .written, .changed]')" == "[\"$tmp/dry.pdf\",false,true]" ]] \
  || fail "dry run report"
python3 "$here/bleed_check.py" < "$checks" || fail "plates"
echo "add-bleed: ok"
