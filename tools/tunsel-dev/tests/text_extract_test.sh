#!/usr/bin/env bash
# End-to-end test of `tunsel-dev text` on the text fixture: render modes, word gaps, letter
# spacing, repeated lines, text running down the page, annotation modes, glyphs without
# Unicode with their warning, the report's keys, and every line origin inside the box that
# pdftotext -bbox gives for the line's first word, at its x.
. "$(dirname "$0")/test_prelude.sh"
pdf="$src/libs/tunsel/tests/fixtures/extract/lines.pdf"

"$dev" text "$pdf" > "$tmp/text.json" || fail "text failed"
"$dev" text "$pdf" --page 5 --annots 2 > "$tmp/all-annots.json" || fail "text --annots 2 failed"
"$dev" text "$pdf" --page 5 --annots 0 > "$tmp/no-annots.json" || fail "text --annots 0 failed"
pdftotext -bbox "$pdf" "$tmp/bbox.html" 2> /dev/null || fail "pdftotext failed"
"$py" - "$tmp/text.json" "$tmp/all-annots.json" "$tmp/no-annots.json" "$tmp/bbox.html" <<'PY' \
  || fail "text check failed"
import json, re, sys
d = json.load(open(sys.argv[1]))
assert list(d) == ["schema", "tunsel_version", "file", "pages"] and d["schema"] == "tunsel.text/1"
pages = d["pages"]
assert [p["page"] for p in pages] == [1, 2, 3, 4, 5]
for p in pages:
    assert list(p) == ["page", "text", "lines", "glyphs", "glyphs_without_unicode", "warnings"]
    assert p["text"] == "\n".join(l["text"] for l in p["lines"])
    assert all(list(l) == ["text", "x", "y", "size", "angle"] for l in p["lines"])
texts = [[l["text"] for l in p["lines"]] for p in pages]
assert texts[0] == ["Fill", "Twice", "Hidden"] and pages[0]["glyphs"] == 15, pages[0]
assert texts[1] == ["A B", "CD", "Spaced", "Under"], texts[1]
assert texts[2] == ["Bold words", "Two words", "Two words"], texts[2]
assert texts[3] == ["Down"] and pages[3]["lines"][0]["angle"] == 90.0, pages[3]
assert pages[3]["glyphs"] == 7 and pages[3]["glyphs_without_unicode"] == 3, pages[3]
assert pages[3]["warnings"] == [{"code": "glyphs-without-unicode", "message":
    "Some glyphs have no Unicode value (the font has no ToUnicode map). They are not in the text."}]
assert all(p["warnings"] == [] for p in pages[:3])
assert texts[4] == ["Printed"], texts[4]
assert [l["text"] for l in json.load(open(sys.argv[2]))["pages"][0]["lines"]] == ["Printed", "Screen"]
none = json.load(open(sys.argv[3]))["pages"][0]
assert none["lines"] == [] and none["text"] == "" and none["glyphs"] == 0, none

# pdftotext's words per page: (text, xMin, yMin, xMax, yMax).
html = open(sys.argv[4]).read()
words = []
for page in re.findall(r"<page .*?</page>", html, re.S):
    words.append([(m[4], float(m[0]), float(m[1]), float(m[2]), float(m[3])) for m in
                  re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                             r'yMax="([\d.]+)">([^<]*)</word>', page)])
for p, page_words in zip(pages, words):
    for line in p["lines"]:
        first = line["text"].split(" ")[0]
        boxes = [w for w in page_words if line["text"].replace(" ", "").startswith(w[0]) or
                 w[0].startswith(first)]
        assert any(abs(b[1] - line["x"]) < 0.5 and b[2] <= line["y"] <= b[4] or
                   b[1] <= line["x"] <= b[3] and abs(b[2] - line["y"]) < 0.5 for b in boxes), \
            (line, boxes)
PY

expect_error() {  # code, args...
  local code="$1"; shift
  if "$dev" text "$@" > /dev/null 2> "$tmp/err"; then fail "$* succeeded"; fi
  grep -q "\"code\": \"$code\"" "$tmp/err" || fail "$* did not fail with $code: $(cat "$tmp/err")"
}
expect_error page-range "$pdf" --page 6
expect_error invalid-option "$pdf" --annots 3
expect_error file-not-found "$tmp/missing.pdf"
echo "text extraction: OK"
