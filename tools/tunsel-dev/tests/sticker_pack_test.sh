#!/usr/bin/env bash
# End-to-end: tunsel-dev sticker-pack prints the manifest of a packed sticker request, or the
# error record of a request it refuses.
. "$(dirname "$0")/tally_prelude.sh"

# item SHAPE FILENAME WIDTH HEIGHT QUANTITY: one item of a request.
item() {
  printf '{"cutOffsetMm": 0, "cutShape": "%s", "filename": "%s", "widthMm": %s, "heightMm": %s,
    "id": "%s", "pageNumber": 1, "quantity": %s, "sourceFileIndex": 0}' "$1" "$2" "$3" "$4" "$2" "$5"
}

# pack NAME SETTINGS ITEMS: packs the request; its manifest is left in $work/NAME.json.
pack() {
  printf '{"settings": {%s}, "items": [%s]}' "$2" "$3" > "$work/$1.request.json"
  if ! timeout 20 "$dev" sticker-pack "$work/$1.request.json" > "$work/$1.json" 2> "$work/err"; then
    fail "$1: exit status"; cat "$work/err"
  fi
}

# check NAME EXPR: the manifest of NAME satisfies the python expression over `m` (the manifest)
# and `s` (its first sheet, or None).
check() {
  python3 - "$work/$1.json" "$2" <<'PY' || fail "$1: $2"
import json, math, sys
m = json.load(open(sys.argv[1]))
s = m["sheets"][0] if m["sheets"] else None
xy = [(p["xMm"], p["yMm"]) for p in s["placements"]] if s else []
assert eval(sys.argv[2]), json.dumps(m)[:2000]
PY
}

# refused NAME SETTINGS ITEMS TEXT: exit 1 with "too-many-items" and a message holding TEXT.
refused() {
  printf '{"settings": {%s}, "items": [%s]}' "$2" "$3" > "$work/$1.request.json"
  if timeout 20 "$dev" sticker-pack "$work/$1.request.json" > "$work/out" 2> "$work/$1.err"; then
    fail "$1: exit status 0"
  fi
  grep -qF '"code": "too-many-items"' "$work/$1.err" || fail "$1: code"
  grep -qF "$4" "$work/$1.err" || { fail "$1: message"; cat "$work/$1.err"; }
}

pack rows '"mediaWidthMm": 100, "minSpacingMm": 4' "$(item rectangle 'designs/Logo:Final?.pdf' 30 30 7)"
check rows 'xy == [(x, y) for y in (0, 34, 68) for x in (0, 34, 68)]'
check rows '[p["instanceIndex"] for p in s["placements"]] == list(range(9))'
check rows '(s["exportXMm"], s["exportYMm"], s["exportWidthMm"], s["exportHeightMm"]) == (0, 0, 98, 98)'
check rows 's["previewLengthMm"] == 1000 and s["utilizationPercent"] == 8.1'
check rows 'm["totalAreaMm2"] == 100000 and m["usedAreaMm2"] == 8100 and m["itemCount"] == 9'
check rows 's["printFile"] == "print/Logo-Final.pdf" and s["cutFile"] == "cut/Logo-Final.pdf"'
check rows 'len(m) == 8 and len(s) == 17 and len(s["placements"][0]) == 21'
check rows 'list(m)[:4] == ["itemCount", "mediaWidthMm", "packingMode", "sheetCount"]'
check rows 's["placements"][0]["partId"] is None and s["repeatCount"] == 1'
# The text is the project's pretty JSON: the same as Python's for these numbers.
python3 -c 'import json,sys; t=open(sys.argv[1]).read().rstrip("\n");
assert t == json.dumps(json.loads(t), indent=2, ensure_ascii=False)' "$work/rows.json" \
  || fail "rows: not the pretty form"
grep -qF '"previewLengthMm": 1000.0,' "$work/rows.json" || fail "rows: whole lengths keep .0"

pack rows-off '"mediaWidthMm": 100, "fillRows": false' "$(item rectangle a.pdf 30 30 7)"
check rows-off 'm["itemCount"] == 7'

pack opos '"mediaWidthMm": 60, "oposMarksEnabled": true, "oposMarkSizeMm": 3,
  "oposMarkMarginMm": 10, "oposMarkClearanceMm": 10, "oposMarkSpacingMm": 400' \
  "$(item rectangle a.pdf 50 1000 1)"
check opos '[(o["xMm"], o["yMm"]) for o in s["oposMarks"][:8]] == [(x, y) for x in (-13, 60) for y in (1010, 669, 328, -13)]'
check opos '[(o["kind"], o["xMm"], o["yMm"], o["widthMm"], o["heightMm"]) for o in s["oposMarks"][8:]] == [("bar", 0, 1010, 50, 3)]'
check opos 'all(o["clearanceMm"] == 10 for o in s["oposMarks"]) and list(s["oposMarks"][0]) == ["clearanceMm", "heightMm", "kind", "widthMm", "xMm", "yMm"]'
check opos 's["previewLengthMm"] == 1066 and s["utilizationPercent"] == 78.2'

pack marks '"mediaWidthMm": 200, "manualCutMarksEnabled": true, "manualCutMarkLengthMm": 5,
  "fillRows": false' "$(item rectangle a.pdf 50 30 2)"
check marks '[(c["x1Mm"], c["x2Mm"], c["y1Mm"], c["y2Mm"]) for c in s["manualCutMarks"]] == [(0, 0, -5, 0), (0, 0, 30, 35), (50, 50, -5, 0), (50, 50, 30, 35), (-5, 0, 0, 0), (104, 109, 0, 0), (-5, 0, 30, 30), (104, 109, 30, 30), (54, 54, -5, 0), (54, 54, 30, 35), (104, 104, -5, 0), (104, 104, 30, 35)]'

pack circles '"mediaWidthMm": 200, "fillRows": false' "$(item circle c.pdf 50 50 5)"
check circles 'xy == [(0, 0), (54, 0), (108, 0), (27, math.sqrt(2187)), (81, math.sqrt(2187))]'
pack circles-filled '"mediaWidthMm": 200' "$(item circle c.pdf 50 50 5)"
check circles-filled 'm["itemCount"] == 6'

pack grouped '"packingMode": "grouped_parts", "mediaWidthMm": 300, "partMarginMm": 5' \
  "$(item rectangle a.pdf 100 100 3)"
check grouped 's["partBoundaries"] == [{"heightMm": 214, "id": "part-1", "widthMm": 214, "xMm": 0, "yMm": 0}]'
check grouped 'xy == [(5, 5), (109, 5), (5, 109)] and {p["partId"] for p in s["placements"]} == {"part-1"}'
pack fallback '"packingMode": "grouped_parts", "mediaWidthMm": 200' "$(item rectangle a.pdf 100 100 2)"
check fallback '[(b["id"], b["xMm"], b["yMm"]) for b in s["partBoundaries"]] == [("part-1", 0, 0), ("part-2", 0, 108)]'

pack nothing '"mediaWidthMm": 0' "$(item rectangle a.pdf 0.9 10 1), $(item rectangle b.pdf 10 10 0)"
check nothing 'm["mediaWidthMm"] == 1000 and m["sheets"] == [] and m["sheetCount"] == 0'
check nothing 'm["totalAreaMm2"] == 0 and m["usedAreaMm2"] == 0'

refused quantity '' "$(item rectangle a.pdf 10 10 1000000000000000)" 'at most 100,000 copies'
refused wide-rows '"mediaWidthMm": 1e300' "$(item rectangle a.pdf 10 10 1)" 'at most 100,000 copies'
refused long-opos '"oposMarksEnabled": true' "$(item rectangle a.pdf 10 1e15 1)" 'at most 10,000 OPOS marks'

# A request the reader refuses keeps the reader's error.
printf '{"settings": {"packingMode": "rows"}}' > "$work/bad.json"
if "$dev" sticker-pack "$work/bad.json" > "$work/out" 2> "$work/err"; then fail "bad: exit 0"; fi
grep -qF '"code": "invalid-request"' "$work/err" || fail "bad: code"

exit $((failures > 0))
