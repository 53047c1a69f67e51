#!/usr/bin/env bash
# End-to-end test of `tunsel-dev pages`: page facts of a small file, refusal of a file that
# needs a password, an encrypted file that opens with the empty password, a non-PDF and a
# missing file, and every corpus file opened without a crash.
. "$(dirname "$0")/test_prelude.sh"
corpus="${TUNSEL_CORPUS_DIR:-}"

# A two-page file with correct xref offsets; the second page inherits its MediaBox.
python3 - "$tmp/two.pdf" <<'PY'
import sys
objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100.5] >>",
    b"<< /Type /Page /Parent 2 0 R >>",
]
out = bytearray(b"%PDF-1.7\n")
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
qpdf --check "$tmp/two.pdf" >/dev/null || fail "fixture is not a valid PDF"

"$dev" pages "$tmp/two.pdf" >"$tmp/out.json" || fail "pages failed on a valid file"
expect_json "$tmp/out.json" 'd["page_count"] == 2'
expect_json "$tmp/out.json" 'd["pages"][0]["media_box"] == [0, 0, 200, 100.5]'
expect_json "$tmp/out.json" 'd["pages"][1]["media_box"] == [0, 0, 612, 792]'

# An error: exit status not 0, the error record on stderr with the code.
expect_error() {  # code, file
  local code="$1" file="$2"
  if "$dev" pages "$file" >"$tmp/stdout" 2>"$tmp/stderr"; then fail "pages accepted $file"; fi
  expect_json "$tmp/stderr" "d['error']['code'] == '$code'"
  [ ! -s "$tmp/stdout" ] || fail "output on stdout for a failure ($file)"
}

qpdf --encrypt secret owner 256 -- "$tmp/two.pdf" "$tmp/locked.pdf"
expect_error encrypted "$tmp/locked.pdf"
grep -q 'Decryption(PasswordProtected)' "$tmp/stderr" || fail "no decryption reason"

qpdf --encrypt "" owner 256 -- "$tmp/two.pdf" "$tmp/open.pdf"
"$dev" pages "$tmp/open.pdf" >"$tmp/out.json" || fail "empty user password did not open"
expect_json "$tmp/out.json" 'd["page_count"] == 2'

# Page 2's MediaBox is past what a page can measure (MuPDF alone reads 200): it is listed with
# why, fails alone in every command that shows it, and page 1 works in each of them.
python3 - "$tmp/two.pdf" "$tmp/bad.pdf" <<'PY'
import sys
text = open(sys.argv[1], "rb").read()
bad = text.replace(b"<< /Type /Page /Parent 2 0 R >>", b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 4294967496] >>")
head, rest = bad.split(b"xref\n", 1)
# Offsets after the changed object moved: write the table again.
import re
offsets = [m.start() for m in re.finditer(rb"\d+ 0 obj\n", head)]
table = b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
trailer = rest[rest.index(b"trailer"):]
trailer = re.sub(rb"startxref\n\d+", b"startxref\n%d" % len(head), trailer)
open(sys.argv[2], "wb").write(head + table + trailer)
PY
reason="the page's MediaBox has a number past 2147483647 points, so no page size can be measured"
"$dev" pages "$tmp/bad.pdf" >"$tmp/out.json" || fail "pages refused a file with one bad page"
expect_json "$tmp/out.json" 'd["page_count"] == 2 and "error" not in d["pages"][0]'
expect_json "$tmp/out.json" "d['pages'][1] == {'page': 2, 'media_box': None, 'error': {'code': 'invalid-page-box', 'message': \"$reason\"}}"
"$dev" coverage "$tmp/bad.pdf" --page 1 --dpi 36 >/dev/null || fail "coverage of page 1"
"$dev" separations "$tmp/bad.pdf" --page 1 --dpi 36 --out "$tmp/sep" >/dev/null || fail "separations of page 1"
"$dev" add-bleed "$tmp/bad.pdf" "$tmp/bleed.pdf" --pages 1 >/dev/null || fail "add-bleed of page 1"
if "$dev" coverage "$tmp/bad.pdf" --page 2 --dpi 36 >/dev/null 2>"$tmp/stderr"; then fail "coverage of page 2"; fi
expect_json "$tmp/stderr" "d['error'] == {'code': 'render-failed', 'message': \"$tmp/bad.pdf: page 2: $reason\"}"
if "$dev" add-bleed "$tmp/bad.pdf" --dry-run >/dev/null 2>"$tmp/stderr"; then fail "add-bleed of page 2"; fi
expect_json "$tmp/stderr" "d['error'] == {'code': 'invalid-page-box', 'message': \"page 2: $reason\"}"
# Imposing: a sheet that shows only page 1 is written; one that shows page 2 names it.
printf '%s' '{"customSheetSizeWidth": 320, "customSheetSizeHeight": 450, "customItemSizeWidth": 70,
  "customItemSizeHeight": 70, "numItemsHorizontal": 2, "numItemsVertical": 2, "spacingHorizontal":
  "0", "spacingVertical": "0", "bleed": 0, "bleedType": "NO_BLEED", "layout": "STEP_AND_REPEAT"}' \
  >"$tmp/request.json"
"$dev" impose "$tmp/request.json" "$tmp/bad.pdf" "$tmp/imposed.pdf" --sheets 1 >/dev/null ||
  fail "impose of page 1"
if "$dev" impose "$tmp/request.json" "$tmp/bad.pdf" --dry-run >"$tmp/stdout" 2>&1; then
  fail "impose of page 2"
fi
expect_json "$tmp/stdout" "d['error'] == {'code': 'invalid-page', 'message': \"$tmp/bad.pdf: page 2: $reason\"}"

printf 'this is plain text, not a PDF\n' >"$tmp/text.pdf"
expect_error invalid-pdf "$tmp/text.pdf"
expect_error file-not-found "$tmp/missing.pdf"

"$dev" pages "$src/samples/sample.pdf" >"$tmp/out.json" || fail "the bundled sample failed"
expect_json "$tmp/out.json" 'd["page_count"] >= 1'

# Every corpus file: a report or a clean error record, never a crash (exit status 0 or 1).
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
  while IFS= read -r -d '' f; do
    set +e
    "$dev" pages "$f" >/dev/null 2>"$tmp/stderr"
    rc=$?
    set -e
    [ "$rc" -le 1 ] || fail "pages crashed (status $rc) on $f"
    if [ "$rc" -eq 1 ]; then
      python3 -c "import json,sys; json.load(open(sys.argv[1]))['error']['code']" \
        "$tmp/stderr" || fail "no error record for $f"
    fi
  done < <(find "$corpus" -name '*.pdf' -print0)
else
  echo "SKIP: the corpus files: no corpus at ${corpus:-(TUNSEL_CORPUS_DIR unset)}" >&2
fi
echo "pages_test: ok"
