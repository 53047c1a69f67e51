#!/usr/bin/env bash
# End-to-end test of the impose tool through `tunsel-dev tool`: the built request and its
# number forms, sheets that qpdf and pdfinfo accept, an AeroCut factory job whose barcode
# zbarimg reads, a cut guide written together with the imposed PDF or neither, and the output
# rules (the source as a hard link refused, an existing output replaced through a temporary
# without a guide and refused with one, a dry run creating nothing).
. "$(dirname "$0")/test_prelude.sh"
dev="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
. "$here/tool_common.sh"

mkdir "$tmp/in" "$tmp/out"
"$py" "${TUNSEL_SOURCE_DIR:?}/libs/tunsel-pdf/tests/fixtures/impose/make_sources.py" "$tmp/in"
cards="$tmp/in/cards.pdf"

# --- 90 x 50 mm cards (the size read from the source) on 320 x 450 mm without bleed.
ok impose "{\"path\": \"$cards\", \"out\": \"$tmp/out/cards.pdf\", \"sheet_mm\": [320, 450], \"bleed_type\": \"none\", \"bleed_mm\": 0}"
expect_json "$tmp/r.json" "d['schema'] == 'tunsel.impose/1' and d['written'] and d['out'] == '$tmp/out/cards.pdf' and 'cut_guide' not in d"
expect_json "$tmp/r.json" "(d['layout']['columns'], d['layout']['rows']) == (3, 8) and d['sheet_pages'] == 4"
expect_json "$tmp/r.json" "d['registration_marks'] and d['keep_document_settings'] and d['original_images']"
"$py" - "$tmp/r.json" <<'PY' || fail "the request's number forms"
import json, sys
r = json.load(open(sys.argv[1]))["request"]
assert list(r) == ["customSheetSizeWidth", "customSheetSizeHeight", "customItemSizeWidth",
    "customItemSizeHeight", "numItemsHorizontal", "numItemsVertical",
    "automaticNumberOfHorizontalItems", "automaticNumberOfVerticalItems",
    "automaticItemOrientation", "spacingHorizontal", "spacingVertical", "bleed", "bleedType",
    "cropMarks", "layout"], list(r)
assert isinstance(r["customSheetSizeWidth"], float) and r["customSheetSizeWidth"] == 320, r
assert (r["customItemSizeWidth"], r["customItemSizeHeight"]) == (90.0, 50.0), r
assert type(r["numItemsHorizontal"]) is int and r["numItemsHorizontal"] == 1, r
assert r["automaticNumberOfHorizontalItems"] is True and r["spacingHorizontal"] == "0", r
assert r["bleedType"] == "NO_BLEED" and r["layout"] == "STEP_AND_REPEAT", r
PY
qpdf --check "$tmp/out/cards.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
pdfinfo "$tmp/out/cards.pdf" | grep -q 'Page size: *907.088 x 1275.59 pts' || fail "pdfinfo: $(pdfinfo "$tmp/out/cards.pdf")"
# Without a guide an existing output is replaced (a link at it too, its target untouched).
echo old > "$tmp/out/old.pdf"
echo victim > "$tmp/victim.txt"
ln -s "$tmp/victim.txt" "$tmp/out/link.pdf"
for target in old link; do
  ok impose "{\"path\": \"$cards\", \"out\": \"$tmp/out/$target.pdf\", \"sheet_mm\": [320, 450], \"bleed_type\": \"none\", \"bleed_mm\": 0}"
  same_pdf "$tmp/out/cards.pdf" "$tmp/out/$target.pdf"
done
[[ "$(cat "$tmp/victim.txt")" == victim && ! -L "$tmp/out/link.pdf" ]] || fail "written through a link"

# --- AeroCut X factory job 220 on machine 3: the barcode on sheet 1.
ok impose "{\"path\": \"$cards\", \"out\": \"$tmp/out/job.pdf\", \"request\": {\"aeroCut\": {\"job\": 220, \"machine\": 3}, \"bleed\": 3, \"layout\": \"CUT_STACK\"}}"
expect_json "$tmp/r.json" "d['request'] == {'aeroCut': {'job': 220, 'machine': 3}, 'bleed': 3, 'layout': 'CUT_STACK'}"
# The barcode's own rectangle with a margin, from the report.
read -r bx by bw bh < <("$py" -c "import json; b = json.load(open('$tmp/r.json'))['layout']['aero_cut']['barcode_mm']; b = [b[k] for k in ('x', 'y', 'width', 'height')] if isinstance(b, dict) else b; print(*[int(v / 25.4 * 300) for v in (b[0] - 8, b[1] - 8, b[2] + 16, b[3] + 16)])")
pdftoppm -r 300 -gray -png -f 1 -l 1 -x "$bx" -y "$by" -W "$bw" -H "$bh" -singlefile "$tmp/out/job.pdf" "$tmp/job"
zbarimg --quiet "$tmp/job.png" > "$tmp/barcode.txt" 2>&1 || true
grep -qF 'CODE-128:ACX3220' "$tmp/barcode.txt" || fail "zbarimg: $(cat "$tmp/barcode.txt")"

# --- Automatic finishing with a cut guide: both files, the guide's title.
finish="\"path\": \"$cards\", \"sheet_mm\": [320, 450], \"bleed_type\": \"none\", \"finishing\": \"aerocut-guillotine\", \"cut_guide_out\": \"$tmp/out/guide.pdf\""
ok impose "{$finish, \"out\": \"$tmp/out/finish.pdf\"}"
expect_json "$tmp/r.json" "d['cut_guide'] == {'out': '$tmp/out/guide.pdf', 'written': True} and d['written']"
expect_json "$tmp/r.json" "d['request']['finishing'] == {'mode': 'AEROCUT_GUILLOTINE', 'allowRotation': True, 'crosscutGapMm': None, 'cutMark': True, 'cutMarkPositionMm': None} and d['request']['automaticSheetOrientation'] is True"
qpdf --check "$tmp/out/finish.pdf" > /dev/null 2>&1 && qpdf --check "$tmp/out/guide.pdf" > /dev/null 2>&1 \
  || fail "qpdf --check of the pair"
pdftotext -layout "$tmp/out/guide.pdf" - | grep -qF 'AEROCUT X CUT GUIDE - ' || fail "the guide's title"
# With a guide an existing output fails the call and nothing is created; an existing guide
# fails it with the new output removed again.
before="$(listing "$tmp/out")"
refused impose "{$finish, \"out\": \"$tmp/out/cards.pdf\", \"cut_guide_out\": \"$tmp/out/new-guide.pdf\"}" \
  write-failed "$tmp/out/cards.pdf: File exists" -
refused impose "{$finish, \"out\": \"$tmp/out/new.pdf\"}" write-failed "$tmp/out/guide.pdf: File exists" -
[[ "$(listing "$tmp/out")" == "$before" ]] || fail "a failed pair left files: $(listing "$tmp/out")"
refused impose "{\"path\": \"$cards\", \"sheet_mm\": [320, 450], \"out\": \"$tmp/out/np.pdf\", \"cut_guide_out\": \"$tmp/out/np-guide.pdf\"}" \
  no-finishing-guide 'Choose an automatic AeroCut finishing mode to generate a cut guide.' -

# --- Output rules and refusals, before the source is read.
refused impose "{\"path\": \"$tmp/in/none.pdf\"}" invalid-option \
  'give --out <file.pdf>, or use --dry-run' "for example --out $tmp/in/none-imposed.pdf"
ln "$cards" "$tmp/out/hard.pdf"
for same in "$tmp/in/./cards.pdf" "$tmp/out/hard.pdf"; do
  refused impose "{\"path\": \"$cards\", \"out\": \"$same\", \"dry_run\": true}" invalid-option \
    'the output file must differ from the input file' -
  refused impose "{\"path\": \"$cards\", \"out\": \"$tmp/out/x.pdf\", \"cut_guide_out\": \"$same\", \"dry_run\": true}" \
    invalid-option 'the cut guide must differ from the source and the imposed PDF' -
done
refused impose "{\"path\": \"$cards\", \"out\": \"$tmp/out/x.pdf\", \"cut_guide_out\": \"$tmp/out/./x.pdf\"}" \
  invalid-option 'the cut guide must differ from the source and the imposed PDF' -
refused impose "{\"path\": \"$cards\", \"dry_run\": true}" invalid-option \
  'give --sheet <width>x<height> (mm), or --request <file.json>' 'for example --sheet 320x450'
refused impose "{\"path\": \"$cards\", \"dry_run\": true, \"request\": {}, \"layout\": \"diagonal\"}" invalid-option \
  'the argument `layout` must be step-and-repeat, n-up, booklet, cut-stack, shuffle or dutch-cut' -
refused impose "{\"path\": \"$cards\", \"dry_run\": true, \"request\": 5}" invalid-option \
  'the argument `request` must be an object' -
refused impose "{\"path\": \"$cards\", \"dry_run\": true, \"spacing_mm\": true}" invalid-option \
  'the argument `spacing_mm` must be a number, or numbers separated by commas' -

# --- A dry run builds everything and creates nothing.
before="$(listing "$tmp/out")"
ok impose "{$finish, \"out\": \"$tmp/out/dry.pdf\", \"dry_run\": true}"
expect_json "$tmp/r.json" "d['out'] is None and not d['written'] and d['cut_guide'] == {'out': None, 'written': False}"
ok impose "{\"path\": \"$cards\", \"sheet_mm\": [320, 450], \"dry_run\": true, \"spacing_mm\": 4, \"columns\": 2}"
expect_json "$tmp/r.json" "d['request']['spacingHorizontal'] == '4' and d['request']['numItemsHorizontal'] == 2 and d['request']['automaticNumberOfHorizontalItems'] is False"
[[ "$(listing "$tmp/out")" == "$before" ]] || fail "a dry run created files: $(listing "$tmp/out")"
no_temporaries "$tmp/out"
echo OK
