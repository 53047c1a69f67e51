#!/usr/bin/env bash
# End-to-end: tunsel-dev impose-setup reads the imposition form as the desktop does (Auto in
# the interface language, commas, whole numbers, the checks), prints the engine request, and
# exports the imposed PDF, the cut guide and a sheet preview as new files only.
. "$(dirname "$0")/tally_prelude.sh"
tmp="$work"
check="$py $here/imposition_panel_check.py"
setup() {  # setup NAME ARGS...: the answer in $tmp/NAME.json
  local name="$1"; shift
  "$dev" impose-setup "$@" >"$tmp/$name.json" 2>"$tmp/$name.err" || fail "$name: exit status"
}
refused() {  # refused NAME ARGS...: status 1 with "export_error" set
  local name="$1"; shift
  if "$dev" impose-setup "$@" >"$tmp/$name.json" 2>"$tmp/$name.err"; then fail "$name: status 0"; fi
}

# --- The form and its request -------------------------------------------------------------
setup default
expect_json "$tmp/default.json" "d['fields'] == ['320', '450', '90', '50', '', '', '3', '7', '', ''] and d['error'] is None"
expect_json "$tmp/default.json" "len(d['request']) == 22 and d['request']['finishing']['crosscutGapMm'] is None and 'aeroCut' not in d['request'] and 'aero_cut' not in d['setup']"
expect_json "$tmp/default.json" "list(d['setup'])[:3] == ['finishing', 'crosscut_gap', 'sheet'] and len(d['setup']) == 17"

setup uk --language uk --field 4=" АВТО " --field 5=Auto --field 6=2,5
expect_json "$tmp/uk.json" "d['error'] is None and d['setup']['columns'] is None and d['setup']['bleed'] == 2.5 and d['fields'][4] == ' АВТО '"
setup whole --field 4=4.0
expect_json "$tmp/whole.json" "d['error'] == 'Enter a whole number or Auto for: Columns.' and d['setup']['columns'] is None"
setup whole-uk --language uk --field 4=4.0
expect_json "$tmp/whole-uk.json" "'Стовпці' in d['error']"
setup plus --field 4=+4
expect_json "$tmp/plus.json" "d['setup']['columns'] == 4 and d['request']['numItemsHorizontal'] == 4 and d['request']['automaticNumberOfHorizontalItems'] is False"
setup gap --field 8=1.99
expect_json "$tmp/gap.json" "d['error'] == 'Crosscut gap must be zero or at least 2 mm, or Auto.'"
setup tiny --field 2=4.49 --field 3=4.49
expect_json "$tmp/tiny.json" "d['error'] == 'The desktop preview supports at most 10,000 positions per sheet.' and d['setup']['item'] == [90.0, 50.0]"
echo '{"finishing": "FREE", "gutter": [2.5, 0], "bleed": 0}' >"$tmp/free-setup.json"
setup free --setup "$tmp/free-setup.json"
expect_json "$tmp/free.json" "d['error'] is None and d['fields'][7:9] == ['2.5', '0'] and d['request']['spacingHorizontal'] == '2.5' and d['request']['spacingVertical'] == '0' and 'finishing' not in d['request']"
cat >"$tmp/factory-setup.json" <<'JSON'
{"finishing": "FREE", "aero_cut": {"job": 229}, "sheet": [320, 450], "item": [297, 210],
 "columns": 1, "rows": 2, "gutter": [0, 5], "crop_marks": false, "rotate_items": false}
JSON
setup factory --setup "$tmp/factory-setup.json"
expect_json "$tmp/factory.json" "d['error'] is None and d['setup']['aero_cut'] == {'job': 229, 'machine': 0, 'rotateArtwork': False} and d['request']['aeroCut'] == {'job': 229, 'machine': 0, 'rotateArtwork': False} and d['request']['cropMarks'] is False"
echo '{"colour": 1}' >"$tmp/bad-setup.json"
if "$dev" impose-setup --setup "$tmp/bad-setup.json" >/dev/null 2>"$tmp/bad-setup.err"; then fail "bad setup: status 0"; fi
grep -q 'unknown field `colour`' "$tmp/bad-setup.err" || fail "bad setup: message"
if "$dev" impose-setup --field 10=1 >/dev/null 2>"$tmp/bad-field.err"; then fail "bad field: status 0"; fi
grep -q '"code": "invalid-option"' "$tmp/bad-field.err" || fail "bad field: error record"

# --- Exports ------------------------------------------------------------------------------
$check card "$tmp/card.pdf"
setup export --export "$tmp/card.pdf" "$tmp/imposed.pdf"
expect_json "$tmp/export.json" "d['written'] == '$tmp/imposed.pdf' and d['export_error'] is None"
pdfinfo -box "$tmp/imposed.pdf" | grep -q "MediaBox: *0.00 *0.00 *907.09 *1275.59" || fail "export: sheet size"
qpdf --check "$tmp/imposed.pdf" >/dev/null || fail "export: qpdf --check"
request=$("$py" -c "import json,sys; print(json.dumps(json.load(open(sys.argv[1]))['request']))" "$tmp/export.json")
"$dev" tool impose "{\"path\": \"$tmp/card.pdf\", \"out\": \"$tmp/tool.pdf\", \"cut_guide_out\": \"$tmp/tool-guide.pdf\", \"request\": $request}" >"$tmp/tool.json" || fail "tool impose"
cmp -s "$tmp/imposed.pdf" "$tmp/tool.pdf" || fail "export: bytes differ from the tool's"
before=$(sha256sum <"$tmp/imposed.pdf")
refused again --export "$tmp/card.pdf" "$tmp/imposed.pdf"
expect_json "$tmp/again.json" "d['written'] is None and d['export_error'].startswith('Choose a new file. $tmp/imposed.pdf: ')"
[[ $(sha256sum <"$tmp/imposed.pdf") == "$before" ]] || fail "again: the existing file changed"
setup guide --cut-guide "$tmp/card.pdf" "$tmp/guide.pdf"
cmp -s "$tmp/guide.pdf" "$tmp/tool-guide.pdf" || fail "cut guide: bytes differ from the tool's"
echo '{"finishing": "FREE", "sheet": [210, 297]}' >"$tmp/a4-setup.json"
setup a4 --setup "$tmp/a4-setup.json" --export "$tmp/card.pdf" "$tmp/a4.pdf"
pdfinfo -box "$tmp/a4.pdf" | grep -q "MediaBox: *0.00 *0.00 *595.28 *841.89" || fail "free grid: A4 sheets"
refused no-plan --setup "$tmp/a4-setup.json" --cut-guide "$tmp/card.pdf" "$tmp/no-plan.pdf"
expect_json "$tmp/no-plan.json" "d['export_error'] and d['written'] is None"
[[ -e "$tmp/no-plan.pdf" ]] && fail "no plan: a file was written"
echo "not a document" >"$tmp/text.txt"
refused text --export "$tmp/text.txt" "$tmp/text.pdf"
expect_json "$tmp/text.json" "d['export_error'] == 'Sources are PDF, JPEG, PNG, TIFF or WebP files.'"
refused form-error --field 0=wide --export "$tmp/card.pdf" "$tmp/never.pdf"
expect_json "$tmp/form-error.json" "d['export_error'] == d['error'] == 'Enter a number for: Sheet width.'"
[[ -e "$tmp/never.pdf" ]] && fail "form error: a file was written"

setup preview --preview "$tmp/card.pdf" --sheet 2 --png "$tmp/sheet2.png"
"$py" -c "import struct,sys; b=open(sys.argv[1],'rb').read(); assert struct.unpack('>II', b[16:24]) == (1260, 1772)" "$tmp/sheet2.png" || fail "preview: size"
gs -q -dNOPAUSE -dBATCH -dSAFER -dUseFastColor=true -sDEVICE=ppmraw -r100 -dFirstPage=2 -dLastPage=2 -o "$tmp/gs2.ppm" "$tmp/imposed.pdf"
$check same-image "$tmp/sheet2.png" "$tmp/gs2.ppm" || fail "preview: differs from Ghostscript's page 2"

[[ $failures -eq 0 ]] || { echo "$failures failures"; exit 1; }
echo "impose-setup: all passed"
