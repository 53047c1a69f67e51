#!/usr/bin/env bash
# End-to-end test of `tunsel-dev info`: page sizes as pdfinfo prints them (turned for Rotate
# 90, doubled for UserUnit 2), millimetres and pixels, image counts and pixels as
# pdfimages -list gives them, the colorants and object counts, a range, and the errors.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/reports"

"$dev" info "$fixtures/info.pdf" > "$tmp/info.json" || fail "info failed"
grep -q '"width_pt": 612.0' "$tmp/info.json" || fail "612 is not written 612.0"
pdfinfo -f 1 -l 3 "$fixtures/info.pdf" > "$tmp/pdfinfo.txt" || fail "pdfinfo failed"
pdfimages -list "$fixtures/info.pdf" > "$tmp/images.txt" || fail "pdfimages failed"
"$py" - "$tmp/info.json" "$tmp/pdfinfo.txt" "$tmp/images.txt" <<'PY' || fail "info check failed"
import json, re, sys
d = json.load(open(sys.argv[1]))
assert list(d) == ["schema", "tunsel_version", "file", "page_count", "pages"], list(d)
assert d["schema"] == "tunsel.info/1" and d["page_count"] == 3
sizes, rotations = {}, {}
for line in open(sys.argv[2]):
    m = re.match(r"Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", line)
    if m:
        sizes[int(m[1])] = (float(m[2]), float(m[3]))
    m = re.match(r"Page\s+(\d+) rot:\s+(\d+)", line)
    if m:
        rotations[int(m[1])] = int(m[2])
images = {}
for line in open(sys.argv[3]).readlines()[2:]:
    f = line.split()
    page, w, h = int(f[0]), int(f[3]), int(f[4])
    n, px = images.get(page, (0, 0))
    images[page] = (n + 1, px + w * h)
unit = {1: 1, 2: 1, 3: 2}  # page 3 has UserUnit 2, which pdfinfo does not apply
keys = ["page", "width_pt", "height_pt", "width_mm", "height_mm", "dpi", "width_px",
        "height_px", "colorants", "objects", "warnings", "record_ms"]
for p in d["pages"]:
    n = p["page"]
    assert list(p) == keys, list(p)
    w, h = sizes[n]
    if rotations[n] % 180 == 90:
        w, h = h, w
    assert (p["width_pt"], p["height_pt"]) == (w * unit[n], h * unit[n]), (p, w, h)
    assert p["width_mm"] == round(p["width_pt"] / 72 * 25.4, 1), p
    assert p["width_px"] == int(p["width_pt"] * 150 / 72 + 0.5) and p["dpi"] == 150.0, p
    count, pixels = images.get(n, (0, 0))
    assert (p["objects"]["images"], p["objects"]["image_pixels"]) == (count, pixels), p
    assert [c["name"] for c in p["colorants"]] == ["Cyan", "Magenta", "Yellow", "Black"]
    assert all(list(c) == ["name", "kind", "cmyk"] and c["kind"] == "process"
               for c in p["colorants"])
    assert isinstance(p["record_ms"], float) and p["warnings"] == []
letter = d["pages"][0]
assert (letter["width_mm"], letter["height_mm"]) == (215.9, 279.4), letter
assert (letter["width_px"], letter["height_px"]) == (1275, 1650), letter
assert list(letter["objects"]) == [
    "fills", "strokes", "images", "image_pixels", "stencil_masks", "shadings",
    "tiling_patterns", "clips", "with_opacity", "with_overprint", "with_blend_mode",
    "with_soft_mask", "transparency_groups"], letter["objects"]
assert d["pages"][1]["objects"]["fills"] == 1
PY

"$dev" info "$fixtures/info.pdf" --first-page 2 --last-page 2 --dpi 72 > "$tmp/two.json" \
  || fail "info of page 2 failed"
"$py" -c "
import json, sys
d = json.load(open(sys.argv[1]))
assert d['page_count'] == 3 and [p['page'] for p in d['pages']] == [2], d
assert (d['pages'][0]['width_px'], d['pages'][0]['height_px']) == (100, 200), d
" "$tmp/two.json" || fail "page 2 at 72 dpi is not 100 x 200 px"
"$dev" info "$fixtures/spots.pdf" --page 1 > "$tmp/spots.json" || fail "info of spots failed"
"$py" -c "
import json, sys
c = json.load(open(sys.argv[1]))['pages'][0]['colorants']
assert [(x['name'], x['kind']) for x in c[4:]] == [('Gold', 'spot'), ('Silver', 'spot')], c
" "$tmp/spots.json" || fail "the spots are not listed as spot colorants"

expect_error() {  # code, args...
  local code="$1"; shift
  if "$dev" info "$@" > /dev/null 2> "$tmp/err"; then fail "$* succeeded"; fi
  grep -q "\"code\": \"$code\"" "$tmp/err" || fail "$* did not fail with $code: $(cat "$tmp/err")"
}
expect_error page-range "$fixtures/info.pdf" --page 4
expect_error page-range "$fixtures/info.pdf" --first-page 3 --last-page 1
expect_error file-not-found "$tmp/missing.pdf"
echo "info: OK"
