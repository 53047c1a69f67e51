#!/usr/bin/env bash
# End-to-end: tunsel-dev strict inspect and grommet-request on the PDFs of grommet_fixtures.py
# (and qpdf for object streams).
source "$(dirname "$0")/grommet_common.sh"

# --- strict inspect ---
qpdf --object-streams=generate "$work/sizes.pdf" "$work/objstm.pdf"
inspect objstm.pdf
check keys "fileLength baseLength pdfVersion xrefKind pageCount pages sizeMatch markColor signature earlierMarks warnings stats" \
  "$(value "$work/out" "' '.join(d.keys())")"
check npages "$(qpdf --show-npages "$work/objstm.pdf")" "$(value "$work/out" "d['pageCount']")"
check objstm-kind stream "$(value "$work/out" "d['xrefKind']")"
check earlier null "$(value "$work/out" "json.dumps(d['earlierMarks'])")"
check page-keys "index boxKind rotate userUnit frameMm" "$(value "$work/out" "' '.join(d['pages'][0].keys())")"

inspect media.pdf
check media "noTrimBoxMedia[('pages', '1')]" "$(warnings warnings)"
inspect crop.pdf
check crop "noTrimBoxCrop[('pages', '1')]" "$(warnings warnings)"
inspect sizes.pdf
check sizes "pageSizeMismatch[('count', 1), ('pages', '3')]" "$(warnings warnings)"
check table table "$(value "$work/out" "d['xrefKind']")"
inspect v14-17.pdf
check v17 1.7 "$(value "$work/out" "d['pdfVersion']")"
inspect v20.pdf
check v20 2.0 "$(value "$work/out" "d['pdfVersion']")"

inspect rgb.pdf
check rgb "rgb colorRemapped[('pages', '2')]" "$(value "$work/out" "d['markColor']") $(warnings warnings)"
inspect gray.pdf
check gray gray "$(value "$work/out" "d['markColor']")"
inspect rgb-cmyk.pdf
check cmyk cmyk "$(value "$work/out" "d['markColor']")"
inspect approval.pdf
check approval "approval approvalSignature[] noTrimBoxMedia[('pages', '1')]" \
  "$(value "$work/out" "d['signature']") $(warnings warnings)"
for f in perms docmdp; do
  run_refused "$f" strict inspect "$work/$f.pdf"
  check "$f" certified "$(value "$work/err" "d['kind']")"
done

# --- the size match against --order 210x297 ---
for c in "a4.pdf match null" "crop.pdf margin 3.0" "trim-margin.pdf trimMargin 3.0" \
         "turned.pdf turned null" "half.pdf scaled null"; do
  set -- $c
  inspect "$1" --order 210x297
  check "order $1" "$2 $3" "$(value "$work/out" "d['sizeMatch']['state'] + ' ' + json.dumps(d['sizeMatch']['marginMm'])")"
done
inspect turned.pdf --order 210x297
check turned-turns "1 True" "$(value "$work/out" "str(d['sizeMatch']['quarterTurns']) + ' ' + str(d['sizeMatch']['turnAmbiguous'])")"
inspect half.pdf --order 210x297
check scale 2.0 "$(value "$work/out" "d['sizeMatch']['scale']")"
inspect half.pdf --order 630x891
check none none "$(value "$work/out" "d['sizeMatch']['state']")"

# --- grommet-request ---
request '{"edges":["top"],"spacingMm":100,"insetMm":10}'
run_ok echo grommet-request "$work/request.json"
check echo '{"edges":["top"],"spacingMm":100.0,"startMm":0.0,"endMm":0.0,"insetMm":10.0,"scale":1.0,"quarterTurns":0,"pages":"all","frame":"file","orderSizeMm":null,"markDiameterMm":6.0}' \
  "$(cat "$work/out")"
check echo-newline 1 "$(wc -l <"$work/out")"
while IFS='|' read -r text code message; do
  request "$text"
  run_refused "request $text" grommet-request "$work/request.json"
  check "request $text" "$code: $message" "$(value "$work/err" "d['error']['code'] + ': ' + d['error']['message']")"
done <<'CASES'
{"edges":["top"],"spacingMm":100}|invalid-request|request: missing field `insetMm`
{"edges":["top"],"spacingMm":100,"insetMm":10,"quarterTurns":1.0}|invalid-request|request: invalid type: floating point `1.0`, expected u8
{"edges":["top"],"spacingMm":100,"insetMm":10,"pages":{}}|invalid-request|request: invalid value: map, expected map with a single key
{"edges":["top"],"spacingMm":100,"insetMm":10,"orderSizeMm":[420]}|invalid-request|request: invalid length 1, expected struct SizeMm with 2 elements
[["top"],100]|invalid-request|request: invalid length 4, expected struct GrommetRequest with 11 elements
{"edges":["top"],"spacingMm":24.9,"insetMm":3}|invalid-request|spacingMm
{"edges":["top"],"spacingMm":100,"insetMm":10,"quarterTurns":7}|invalid-request|quarterTurns
{"edges":["top"],"spacingMm":100,"insetMm":10,"frame":"orderCentered"}|invalid-request|orderSizeMm
{"edges":["top","top"],"spacingMm":100,"insetMm":10}|invalid-request|edges
{"edges":|invalid-request|request: EOF while parsing a value
CASES

finish grommet-inspect
