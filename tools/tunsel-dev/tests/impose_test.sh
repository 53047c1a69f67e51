#!/usr/bin/env bash
# End-to-end: tunsel-dev impose writes imposed PDFs of cards that qpdf, poppler and zbarimg accept,
# with every card upright in its slot, the crop marks, AeroCut marks and cut guide in place.
set -u
source "${TUNSEL_SOURCE_DIR:?}/tools/tunsel-dev/tests/impose_common.sh"

cards_request() {  # cards_request FILE [EXTRA JSON MEMBERS]
  cat >"$1" <<JSON
{"customSheetSizeWidth": 320, "customSheetSizeHeight": 450, "customItemSizeWidth": 90,
 "customItemSizeHeight": 50, "numItemsHorizontal": 3, "numItemsVertical": 8,
 "spacingHorizontal": "0", "spacingVertical": "0", "bleed": 0, "bleedType": "NO_BLEED",
 "layout": "STEP_AND_REPEAT"${2:+, $2}}
JSON
}

# --- 3 × 8 cards on 320 × 450 mm, one sheet page per card --------------------------------------
cards_request "$work/cards.json" '"cropMarks": true'
impose cards "$work/cards.json" "$work/cards.pdf" "$work/cards-out.pdf"
qpdf --check "$work/cards-out.pdf" >"$work/qpdf.txt" 2>&1 || { fail "cards: qpdf --check"; cat "$work/qpdf.txt"; }
pdfinfo "$work/cards-out.pdf" >"$work/info.txt"
expect cards-pages 'Pages:           4' "$work/info.txt"
expect cards-size 'Page size:       907.088 x 1275.59 pts' "$work/info.txt"
expect cards-version 'PDF version:     1.5' "$work/info.txt"
expect cards-schema '"schema": "tunsel.impose/1"' "$work/r-cards.json"
expect cards-out "\"out\": \"$work/cards-out.pdf\"" "$work/r-cards.json"
expect cards-sheet-pages '"sheet_pages": 4' "$work/r-cards.json"
"$dev" impose-preview "$work/cards.json" --pages 4 >"$work/preview.json"
$check same-layout "$work/r-cards.json" "$work/preview.json" || fail "cards: layout"
colours=""
for page in 1 2 3 4; do
  render "$work/cards-out.pdf" "$page" 40 "$work/sheet.ppm"
  colours+="$($check slots "$work/r-cards.json" "$work/sheet.ppm" 40 || echo FAIL)/"
done
[[ "$colours" == *FAIL* ]] && fail "cards: slots $colours"
# Crop marks 3 to 6 mm from the outer trim corners, in both colour modes: the top-left card's
# corner is 25 mm from the sheet's left and top edges.
cards_request "$work/cards-rgb.json" '"cropMarks": true'
impose cards-rgb "$work/cards-rgb.json" "$work/cards.pdf" "$work/cards-rgb.pdf" --rgb-marks
for pdf in cards-out cards-rgb; do
  render "$work/$pdf.pdf" 1 300 "$work/marks.ppm" 400
  $check pixel "$work/marks.ppm" 300 20.5 25 0,0,0,90 || fail "$pdf: left mark"
  $check pixel "$work/marks.ppm" 300 25 20.5 0,0,0,90 || fail "$pdf: top mark"
  $check pixel "$work/marks.ppm" 300 23.5 25 255,255,255,10 || fail "$pdf: mark too near"
  $check pixel "$work/marks.ppm" 300 18 25 255,255,255,10 || fail "$pdf: mark too far"
done
grep -qa '/Separation' "$work/cards-out.pdf" || qpdf --qdf "$work/cards-out.pdf" - | grep -qa '/Registration' ||
  fail "cards: no Registration colour"

# Selection, refusals and the dry run.
impose sheets "$work/cards.json" "$work/cards.pdf" "$work/sheets.pdf" --sheets 3,1,3
pdfinfo "$work/sheets.pdf" | grep -q 'Pages:           2' || fail "sheets: page count"
render "$work/sheets.pdf" 1 40 "$work/first.ppm"; render "$work/cards-out.pdf" 1 40 "$work/one.ppm"
render "$work/sheets.pdf" 2 40 "$work/second.ppm"; render "$work/cards-out.pdf" 3 40 "$work/three.ppm"
cmp -s "$work/first.ppm" "$work/one.ppm" && cmp -s "$work/second.ppm" "$work/three.ppm" ||
  fail "sheets: pages 1 and 3"
refused sheets-5 invalid-sheets 'Sheet page 5 does not exist: the imposition has 4 sheet pages.' \
  "$work/cards.json" "$work/cards.pdf" "$work/none.pdf" --sheets 5
printf 'PK\003\004 zip' >"$work/archive.zip"
refused zip unsupported-source 'Sources are PDF, JPEG, PNG, TIFF or WebP files.' \
  "$work/cards.json" "$work/archive.zip" "$work/none.pdf"
[[ -e "$work/none.pdf" ]] && fail "refusals wrote a file"
impose dry "$work/cards.json" "$work/cards.pdf" "$work/dry.pdf" --dry-run
[[ -e "$work/dry.pdf" ]] && fail "dry run: wrote the PDF"
expect dry-out '"out": null' "$work/r-dry.json"
expect dry-written '"written": false' "$work/r-dry.json"
refused same-out invalid-option 'the output file must differ from the input file' \
  "$work/cards.json" "$work/cards.pdf" "$work/cards.pdf"
refused same-guide invalid-option 'the cut guide must differ from the source and the imposed PDF' \
  "$work/cards.json" "$work/cards.pdf" "$work/guide-out.pdf" --cut-guide "$work/guide-out.pdf"

# --- AeroCut X factory job 220, machine 3 ---------------------------------------------------
echo '{"aeroCut": {"job": 220, "machine": 3}, "bleed": 3, "layout": "CUT_STACK"}' >"$work/job.json"
impose job "$work/job.json" "$work/cards.pdf" "$work/job.pdf"
read -r bx by bw bh < <("$py" -c "import json; b = json.load(open('$work/r-job.json'))['layout']['aero_cut']['barcode_mm']; b = [b[k] for k in ('x', 'y', 'width', 'height')] if isinstance(b, dict) else b; print(*[int(v / 25.4 * 300) for v in (b[0] - 8, b[1] - 8, b[2] + 16, b[3] + 16)])")
pdftoppm -r 300 -gray -png -f 1 -l 1 -x "$bx" -y "$by" -W "$bw" -H "$bh" -singlefile "$work/job.pdf" "$work/job" 2>/dev/null
zbarimg --quiet "$work/job.png" >"$work/barcode.txt" 2>&1
expect job-barcode 'CODE-128:ACX3220' "$work/barcode.txt"
pdftotext -f 1 -l 1 "$work/job.pdf" "$work/job.txt"
expect job-label 'FEED THIS EDGE | AeroCut X 220 | Print at 100%' "$work/job.txt"
render "$work/job.pdf" 1 100 "$work/job.ppm"
mark=$("$py" -c "import json; m = json.load(open('$work/r-job.json'))['layout']['aero_cut']['registration_mark_mm']; m = [m[k] for k in ('x', 'y', 'width', 'height')] if isinstance(m, dict) else m; print(m[0] + m[2] / 2, m[1] + m[3] / 2)")
$check pixel "$work/job.ppm" 100 $mark 0,0,0,60 || fail "job: sensor mark"

# --- AeroCut finishing with its cut guide ---------------------------------------------------
cat >"$work/finish.json" <<'JSON'
{"customSheetSizeWidth": 320, "customSheetSizeHeight": 450, "customItemSizeWidth": 90,
 "customItemSizeHeight": 50, "bleed": 2, "bleedType": "NO_BLEED", "layout": "STEP_AND_REPEAT",
 "finishing": {"mode": "AEROCUT_GUILLOTINE"}}
JSON
impose finish "$work/finish.json" "$work/cards.pdf" "$work/finish.pdf" --cut-guide "$work/guide.pdf"
qpdf --check "$work/guide.pdf" >"$work/qpdf.txt" 2>&1 || { fail "guide: qpdf --check"; cat "$work/qpdf.txt"; }
pdfinfo -f 1 -l 99 "$work/guide.pdf" >"$work/guide-info.txt"
expect guide-map 'Page    1 size:  907.087 x 1275.59 pts' "$work/guide-info.txt"
expect guide-a4 'Page    2 size:  595.276 x 841.89 pts (A4)' "$work/guide-info.txt"
pdftotext -layout "$work/guide.pdf" "$work/guide.txt"
head -c 200 "$work/guide.txt" | tr -s ' \n' ' ' | grep -qF 'CUT GUIDE / AeroCut + guillotine / FEED TOP / 24 finished positions / map at actual size' ||
  { fail "guide: heading"; head -3 "$work/guide.txt"; }
expect guide-title 'AEROCUT X CUT GUIDE - AeroCut + guillotine' "$work/guide.txt"
expect guide-last 'Confirm settings and a physical cut proof before a production run.' "$work/guide.txt"
lines=$(pdftotext -f 2 "$work/guide.pdf" - | grep -c .)
pages=$(pdfinfo "$work/guide.pdf" | awk '/^Pages:/ {print $2}')
[[ "$pages" -ge 2 ]] || fail "guide: no instruction pages"
expect guide-written '"written": true' "$work/r-finish.json"
cut=$("$py" -c "import json; m = json.load(open('$work/r-finish.json'))['layout']['finishing']['cut_mark_mm']; print(m['x'] + m['width'] / 2, m['y'] + m['height'] / 2)")
render "$work/finish.pdf" 1 100 "$work/finish.ppm"
$check pixel "$work/finish.ppm" 100 $cut 0,0,0,60 || fail "finish: cut mark"
refused no-plan no-finishing-guide '' "$work/cards.json" "$work/cards.pdf" "$work/np.pdf" \
  --cut-guide "$work/np-guide.pdf"
[[ -e "$work/np.pdf" || -e "$work/np-guide.pdf" ]] && fail "no plan: wrote a file"
refused exists write-failed 'finish.pdf' "$work/finish.json" "$work/cards.pdf" "$work/finish.pdf" \
  --cut-guide "$work/guide-2.pdf"
[[ -e "$work/guide-2.pdf" ]] && fail "exists: wrote the guide"

# --- A source that opens with the empty password is copied decrypted --------------------------
encrypted="${TUNSEL_CORPUS_DIR:-}/encrypted/qpdf_V4-aes.pdf"
if [[ -f "$encrypted" ]]; then
  impose encrypted "$work/cards.json" "$encrypted" "$work/decrypted.pdf"
  qpdf --check "$work/decrypted.pdf" >/dev/null 2>&1 || fail "encrypted: qpdf --check"
  grep -qa '/Encrypt' "$work/decrypted.pdf" && fail "encrypted: still names /Encrypt"
  pdftotext -f 1 -l 1 "$work/decrypted.pdf" - | grep -q Potato || fail "encrypted: text"
else
  echo "SKIP: the encrypted source: no corpus file $encrypted" >&2
fi

exit $((failures > 0))
