#!/usr/bin/env bash
# End-to-end test of the page manifests of `tunsel-dev separations` on a page with two spots:
# each "manifest.json" has the page record's key order without "dir", single-precision
# numbers in their shortest form and one final line feed; the report is "tunsel.render/1"
# with "out", each page's "dir" and the widened numbers; a reader that knows only the
# manifest finds each spot plate by its name; a manifest that cannot be written is
# "write-failed" naming it.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/reports"
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT

"$dev" separations "$fixtures/spots.pdf" --page 1 --dpi 72 --out "$tmp/out" > "$tmp/report.json" \
  || fail "separations failed"
manifest="$tmp/out/page-1/manifest.json"
[[ -f "$manifest" ]] || fail "no manifest.json in the page folder"
[[ "$(tail -c 2 "$manifest" | od -An -c | tr -d ' ')" == '}\n' ]] \
  || fail "the manifest does not end with one line feed after the closing bracket"
grep -q '"dir"' "$manifest" && fail "the manifest holds \"dir\""
grep -qx '        0.91,' "$manifest" || fail "Gold's yellow is not written 0.91 in the manifest"
grep -q '0.9100000262260437' "$tmp/report.json" || fail "the report does not widen 0.91"

"$py" - "$tmp/report.json" "$manifest" "$tmp/out" <<'PY' || fail "report or manifest check failed"
import json, os, sys
report = json.load(open(sys.argv[1]))
manifest_text = open(sys.argv[2]).read()
manifest = json.loads(manifest_text)
out = sys.argv[3]
assert list(report) == ["schema", "tunsel_version", "file", "out", "pages"], list(report)
assert report["schema"] == "tunsel.render/1" and report["out"] == out, report
page = report["pages"][0]
keys = ["page", "dpi", "width_px", "height_px", "width_pt", "height_pt", "dir", "composite",
        "colorants", "coverage", "max_total_ink", "total_ink_limit", "area_over_limit",
        "overprint", "warnings", "timings_ms"]
assert list(page) == keys, list(page)
assert page["dir"] == os.path.join(out, "page-1"), page["dir"]
assert list(manifest) == [k for k in keys if k != "dir"], list(manifest)
assert list(page["timings_ms"]) == ["record", "render"]
assert all(list(c) == ["name", "file", "kind", "cmyk"] for c in manifest["colorants"])
assert [c["name"] for c in manifest["coverage"]] == [c["name"] for c in manifest["colorants"]]
# Only the manifest: each spot's plate by its name, a full plate where the page is full.
folder = os.path.dirname(sys.argv[2])
plates = {c["name"]: c["file"] for c in manifest["colorants"] if c["kind"] == "spot"}
assert sorted(plates) == ["Gold", "Silver"], plates
for name, file in plates.items():
    assert os.path.isfile(os.path.join(folder, file)), (name, file)
gold = next(c for c in manifest["colorants"] if c["name"] == "Gold")
assert gold["cmyk"] == [0.0, 0.15, 0.91, 0.1], gold
cov = {c["name"]: c for c in manifest["coverage"]}
assert abs(cov["Gold"]["area"] - 1 / 3) < 0.01 and abs(cov["Silver"]["mean"] - 1 / 6) < 0.01, cov
# The report and the manifest are one record apart from "dir" and the number forms.
del page["dir"]
for p in (page, manifest):
    del p["timings_ms"]
    for c in p["colorants"]:
        c["cmyk"] = [round(v, 6) for v in c["cmyk"]]
assert page == manifest, (page, manifest)
PY
for plate in spot-1.tif spot-2.tif; do
  tiffinfo "$tmp/out/page-1/$plate" > /dev/null 2>&1 || fail "$plate does not open"
done

# A range writes one folder and one manifest per page; the folder of a manifest that
# cannot be written is refused with the manifest's path.
"$dev" separations "$fixtures/info.pdf" --first-page 2 --last-page 3 --dpi 36 --out "$tmp/range" \
  > "$tmp/range.json" || fail "range run failed"
"$py" -c "
import json, sys
d = json.load(open(sys.argv[1]))
assert [p['page'] for p in d['pages']] == [2, 3], d['pages']
" "$tmp/range.json" || fail "the range report does not list pages 2 and 3"
for n in 2 3; do [[ -f "$tmp/range/page-$n/manifest.json" ]] || fail "no manifest for page $n"; done
[[ ! -e "$tmp/range/page-1" ]] || fail "page 1 was written outside the range"
mkdir -p "$tmp/blocked/page-1/manifest.json"
if "$dev" separations "$fixtures/spots.pdf" --out "$tmp/blocked" > /dev/null 2> "$tmp/err"; then
  fail "a blocked manifest did not fail"
fi
grep -q '"code": "write-failed"' "$tmp/err" || fail "blocked manifest: $(cat "$tmp/err")"
grep -q "page-1/manifest.json: " "$tmp/err" || fail "the error does not name the manifest"

echo "separations manifest: OK"
