#!/usr/bin/env bash
# End-to-end test of `tunsel-dev preflight`: the report of the four-page fixture checked
# against what pdfimages, pdffonts and pdfdetach show of the same files, the profile choice
# (capitals, large-format without rich-black text), and the refusals: an unknown profile
# before the file is opened, and a range past the file.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/preflight"

"$dev" preflight "$fixtures/four-pages.pdf" > "$tmp/four.json" || fail "four pages"
"$dev" preflight "$fixtures/four-pages.pdf" --profile LARGE-FORMAT > "$tmp/large.json" \
  || fail "large-format in capitals"
"$dev" preflight "$fixtures/helvetica-rich-black.pdf" > "$tmp/font.json" || fail "font"
pdfimages -list "$fixtures/four-pages.pdf" > "$tmp/images.txt"
pdffonts "$fixtures/helvetica-rich-black.pdf" > "$tmp/fonts.txt"
pdfdetach -list "$fixtures/four-pages.pdf" > "$tmp/detach.txt"

"$py" - "$tmp" <<'PY' || fail "reports"
import json, sys
tmp = sys.argv[1]
four = json.load(open(tmp + "/four.json"))
assert list(four)[:3] == ["schema", "tunsel_version", "file"], list(four)
assert four["schema"] == "tunsel.preflight/1"
assert four["profile"]["name"] == "offset"
assert four["passed"] is False and four["at_risk"] is True
assert [s["code"] for s in four["next_steps"]] == ["fix-transparency"]
assert (four["first_page"], four["last_page"], four["page_count"]) == (1, 4, 4)
findings = four["findings"]
assert sum(four["counts"].values()) == len(findings)
assert four["codes"] == {c: sum(1 for f in findings if f["code"] == c)
                         for c in four["codes"]}, four["codes"]
assert list(four["codes"])[0] == "image-resolution"

# The image findings name the objects pdfimages lists, at its resolutions.
rows = [line.split() for line in open(tmp + "/images.txt").read().splitlines()[2:]]
listed = {"%s %s R" % (r[10], r[11]): float(r[12]) for r in rows}
images = [f for f in findings if f["code"] == "image-resolution"]
assert {f["values"]["object"]: f["values"]["ppi"] for f in images} == listed, (images, listed)
assert [f["severity"] for f in images] == ["error", "warning"]

# The attachment finding names the files pdfdetach lists.
names = [line.split(": ", 1)[1] for line in open(tmp + "/detach.txt").read().splitlines()[1:]]
files = [f for f in findings if f["code"] == "file-attachments"]
assert len(files) == 1 and files[0]["values"]["names"] == names, (files, names)
assert files[0]["page"] is None and files[0]["bbox"] is None

annots = [f["values"]["subtype"] for f in findings if f["code"] == "printing-annotations"]
assert annots == ["Square", "Widget"], annots

large = json.load(open(tmp + "/large.json"))
assert large["profile"]["name"] == "large-format"
assert len(large["profile"]["checks"]) == 15
assert "rich-black-text" not in large["profile"]["checks"]
assert all(f["code"] != "rich-black-text" for f in large["findings"])

# The one font pdffonts shows as not embedded, and nothing else on that page.
font = json.load(open(tmp + "/font.json"))
row = open(tmp + "/fonts.txt").read().splitlines()[2].split()
assert row[0] == "Helvetica" and row[-5] == "no", row
assert [f["code"] for f in font["findings"]] == ["font-not-embedded"], font["findings"]
values = font["findings"][0]["values"]
assert values == {"font": "Helvetica", "subtype": "Type1", "standard_14": True, "glyphs": 2}, values
assert abs(font["ink"][0]["max_total_ink"] - 2.4) < 1e-9, font["ink"]
PY

# Refusals: the error record on standard error, exit status 1.
expect_error() {
  local code="$1" message="$2"; shift 2
  if "$dev" preflight "$@" > /dev/null 2> "$tmp/err.json"; then fail "accepted: $*"; fi
  "$py" - "$tmp/err.json" "$code" "$message" <<'PY' || fail "error record for $*"
import json, sys
error = json.load(open(sys.argv[1]))["error"]
assert error["code"] == sys.argv[2], error
assert error["message"] == sys.argv[3], error
PY
}
expect_error invalid-option "unknown print profile: offset " /no/such/file.pdf --profile "offset "
"$dev" preflight /no/such/file.pdf --profile sheetfed 2> "$tmp/err.json" && fail "unknown profile"
grep -q '"hint": "Use offset, digital or large-format."' "$tmp/err.json" || fail "profile hint"
expect_error page-range "no pages in the range 6..4 (the file has 4 pages)" \
  "$fixtures/four-pages.pdf" --first-page 6 --last-page 7
expect_error file-not-found "/no/such/file.pdf: the file does not exist" /no/such/file.pdf
echo "preflight: OK"
