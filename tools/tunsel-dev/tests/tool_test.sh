#!/usr/bin/env bash
# `tunsel-dev tool`: the tool catalogue, the JSON-RPC errors, and the read-only tools checked
# against poppler-utils and Ghostscript.
. "$(dirname "$0")/test_prelude.sh"
. "$here/tiffsep_compare.sh"
fixtures="$here/../../../libs/tunsel-cli/tests/fixtures/tools"
expected="$fixtures/tool_catalogue.txt"

# The catalogue as "tools/list" answers it: the expected tools in their order (the library's
# tests compare every property).
"$dev" tool --list > "$tmp/list.json" || fail "tool --list"
"$py" - "$tmp/list.json" "$expected" <<'PY' || fail "tool --list lists other tools"
import json, sys
listed = [t["name"] for t in json.load(open(sys.argv[1]))["tools"]]
expected = [l.split(" | ")[1] for l in open(sys.argv[2]) if l.startswith("tool | ")]
assert listed == expected, (listed, expected)
PY

# JSON-RPC errors: compact on standard error, status 2.
set +e
"$dev" tool X '{}' > "$tmp/out" 2> "$tmp/err"; status=$?
set -e
[[ $status == 2 ]] || fail "unknown tool: status $status"
[[ "$(cat "$tmp/err")" == '{"code":-32602,"message":"unknown tool: X"}' ]] || fail "unknown tool: $(cat "$tmp/err")"
[[ ! -s "$tmp/out" ]] || fail "unknown tool printed a result"
set +e
"$dev" tool pdf_info '{"path": ' > /dev/null 2> "$tmp/err"; status=$?
set -e
[[ $status == 2 ]] || fail "bad JSON: status $status"
grep -q '^{"code":-32700,"message":' "$tmp/err" || fail "bad JSON: $(cat "$tmp/err")"

# An error record is a result with status 1, its text ending in the closing brace.
set +e
"$dev" tool pdf_info '[1]' > "$tmp/missing.json"; status=$?
set -e
[[ $status == 1 ]] || fail "missing path: status $status"
"$py" - "$tmp/missing.json" <<'PY' || fail "missing path record"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["isError"] is True
assert r["structuredContent"]["error"] == {"code": "invalid-option", "message": "the argument `path` is missing"}
assert r["content"][0]["text"].endswith("}")
PY

# pdf_info: page sizes as pdfinfo gives them (Rotate 90 turned upright, CropBox).
"$dev" tool pdf_info "{\"path\": \"$fixtures/page_boxes.pdf\"}" > "$tmp/boxes.json" || fail "pdf_info"
pdfinfo -f 1 -l 3 "$fixtures/page_boxes.pdf" > "$tmp/pdfinfo.txt"
"$py" - "$tmp/boxes.json" "$tmp/pdfinfo.txt" <<'PY' || fail "pdf_info sizes"
import json, re, sys
pages = json.load(open(sys.argv[1]))["structuredContent"]["pages"]
info = open(sys.argv[2]).read()
for n in (1, 3):
    w, h = map(float, re.search(r"Page\s+%d size:\s+([\d.]+) x ([\d.]+)" % n, info).groups())
    rot = int(re.search(r"Page\s+%d rot:\s+(\d+)" % n, info).group(1))
    if rot in (90, 270):
        w, h = h, w
    assert (pages[n - 1]["width_pt"], pages[n - 1]["height_pt"]) == (w, h), (n, pages[n - 1])
assert (pages[1]["width_pt"], pages[1]["height_pt"]) == (400.0, 200.0)  # UserUnit 2
PY

# extract_text: the words pdftotext finds.
"$dev" tool extract_text "{\"path\": \"$fixtures/letter_three.pdf\"}" > "$tmp/text.json" || fail "extract_text"
pdftotext "$fixtures/letter_three.pdf" "$tmp/text.txt"
"$py" - "$tmp/text.json" "$tmp/text.txt" <<'PY' || fail "extract_text words"
import json, sys
ours = " ".join(p["text"] for p in json.load(open(sys.argv[1]))["structuredContent"]["pages"]).split()
assert ours == open(sys.argv[2]).read().split(), ours
PY

if tiffsep_available; then
  # ink_coverage: the means of Ghostscript's ink_cov (percent), within 0.01.
  for pdf in ink_levels gold_spot; do
    "$dev" tool ink_coverage "{\"path\": \"$fixtures/$pdf.pdf\", \"dpi\": 144}" > "$tmp/cov.json" \
      || fail "ink_coverage $pdf"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ink_cov -r144 -o - "$fixtures/$pdf.pdf" > "$tmp/inkcov.txt"
    "$py" - "$tmp/cov.json" "$tmp/inkcov.txt" "$pdf" <<'PY' || fail "ink_coverage against ink_cov: $pdf"
import json, sys
page = json.load(open(sys.argv[1]))["structuredContent"]["pages"][0]
gs = [float(v) / 100 for v in open(sys.argv[2]).read().split()[:4]]
means = [c["mean"] for c in page["coverage"][:4]]
# ink_cov folds a spot colour into CMYK, so on the spot page only Cyan (no spot share) compares.
for ours, theirs in zip(means, gs) if sys.argv[3] == "ink_levels" else [(means[0], gs[0])]:
    assert abs(ours - theirs) <= 0.01, (means, gs)
PY
  done

  # render_separations: every plate against tiffsep's.
  "$dev" tool render_separations "{\"path\": \"$fixtures/gold_spot.pdf\", \"out_dir\": \"$tmp/sep\", \"dpi\": 144}" \
    > "$tmp/sep.json" || fail "render_separations"
  "$py" -c "import json,sys; json.dump(json.load(open(sys.argv[1]))['structuredContent'], open(sys.argv[2], 'w'))" \
    "$tmp/sep.json" "$tmp/sep-report.json"
  ls "$tmp/sep/page-1" | sort | tr '\n' ' ' | grep -q "^Black.tif Cyan.tif Magenta.tif Yellow.tif manifest.json spot-1.tif $" \
    || fail "page folder: $(ls "$tmp/sep/page-1")"
  tiffsep_render "$fixtures/gold_spot.pdf" "$tmp/gs" 144 || fail "tiffsep"
  compare_report_planes "$tmp/sep-report.json" "$tmp/sep/page-1" "$tmp/gs" 1 0.01 render_separations \
    || exit 1
fi

# render_preview: the PNG has the reported size and is written through a temporary.
"$dev" tool render_preview "{\"path\": \"$fixtures/gold_spot.pdf\", \"out\": \"$tmp/p.png\"}" > "$tmp/pv.json" \
  || fail "render_preview"
"$py" - "$tmp/pv.json" "$tmp/p.png" <<'PY' || fail "render_preview PNG"
import base64, json, struct, sys
r = json.load(open(sys.argv[1]))
png = open(sys.argv[2], "rb").read()
assert r["content"][0]["type"] == "image" and base64.b64decode(r["content"][0]["data"]) == png
w, h = struct.unpack(">II", png[16:24])
assert (w, h) == (r["structuredContent"]["width"], r["structuredContent"]["height"])
assert png[25] == 2
PY
[[ -z "$(ls -A "$tmp" | grep '^\.')" ]] || fail "a temporary file was left"

# The tool's arguments as options: the same call as its JSON, the value as JSON unless the
# argument is a text, a switch alone true; an unknown option names the tool's options.
"$dev" tool render_preview "{\"path\": \"$fixtures/gold_spot.pdf\", \"dpi\": 40, \"hide\": [\"Cyan\"], \"overprint\": false}" \
  > "$tmp/json-call.json" || fail "render_preview with JSON"
"$dev" tool render_preview --path "$fixtures/gold_spot.pdf" --dpi 40 --hide '["Cyan"]' --overprint=false \
  > "$tmp/option-call.json" || fail "render_preview with options"
cmp -s "$tmp/json-call.json" "$tmp/option-call.json" || fail "options and JSON give different results"
set +e
"$dev" tool pdf_info --path "$fixtures/gold_spot.pdf" --dpi x > "$tmp/dpi.json"; status=$?
set -e
[[ $status == 1 ]] && grep -q 'the argument `dpi` must be a number' "$tmp/dpi.json" || fail "--dpi x: $status"
set +e
"$dev" tool extract_text --pages 1 > "$tmp/unknown.json" 2>&1; status=$?
set -e
[[ $status == 1 ]] && grep -q '"hint": "the options are --dpi, --first-page, --last-page, --cmyk-profile, --rgb-profile, --path"' \
  "$tmp/unknown.json" || fail "unknown option: $(cat "$tmp/unknown.json")"

echo "tool: OK"
