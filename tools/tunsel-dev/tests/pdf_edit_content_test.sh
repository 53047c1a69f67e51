#!/usr/bin/env bash
# End-to-end test of the pdf-edit content action: the content forms that come back as they
# stood, an inline image under full keys, refused content, nested and self-holding Contents
# arrays, page numbers out of range and encrypted files.
. "$(dirname "$0")/test_prelude.sh"
run() { "$dev" pdf-edit content "$@"; }

# make_pdf OUT CONTENTS_ENTRY STREAM... : five pages; page 1 has the Contents entry given
# (streams are objects 10, 11, ...; extra objects may follow as "N:body").
make_pdf() {
  python3 - "$@" <<'PY'
import sys
out_path, contents, *items = sys.argv[1:]
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 "
           b"/MediaBox [0 0 200 200] >>",
        3: b"<< /Type /Page /Parent 2 0 R /Contents " + contents.encode("latin-1") + b" >>"}
for n in range(4, 8):
    objs[n] = b"<< /Type /Page /Parent 2 0 R >>"
number = 10
for item in items:
    if item[:1].isdigit() and ":" in item:
        n, body = item.split(":", 1)
        objs[int(n)] = body.encode("latin-1")
        continue
    data = item.encode("latin-1").decode("unicode_escape").encode("latin-1")
    objs[number] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    number += 1
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
size = max(objs) + 1
xref = len(out)
out += b"xref\n0 %d\n" % size
for n in range(size):
    out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
open(out_path, "wb").write(out)
PY
}

expect_error() {  # code, message, args...
  local code="$1" message="$2"
  shift 2
  if run "$@" >"$tmp/stdout" 2>"$tmp/stderr"; then fail "accepted: $*"; fi
  expect_json "$tmp/stderr" "d['error']['code'] == '$code'"
  expect_json "$tmp/stderr" "d['error']['message'] == '''$message'''"
  [ ! -s "$tmp/stdout" ] || fail "output on stdout for a failure ($*)"
}

forms='/A#20B gs /A#23B gs (a\\)b) Tj (x(y)z) Tj <41> Tj [1 /N (s)] 0 d 0.0000001 w -0 w falsex'
make_pdf "$tmp/forms.pdf" "[10 0 R 11 0 R]" "$forms" "q BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 0AFF> EI Q"
run "$tmp/forms.pdf" --page 1 >"$tmp/out.json" || fail "content of the forms failed"
expect_json "$tmp/out.json" 'd["page"] == 1 and d["operations"] == 12'
expect_json "$tmp/out.json" 'd["content"].split("\n")[:9] == ["/A#20B gs", "/A#23B gs", "(a\\)b) Tj", "(x(y)z) Tj", "<41> Tj", "[1 /N (s)] 0 d", "0.0000001 w", "-0 w", "falsex"]'
expect_json "$tmp/out.json" 'd["content"].split("\n")[9:] == ["q", "<</Width 2/Height 1/ColorSpace /DeviceGray/BitsPerComponent 8/Filter /ASCIIHexDecode/Type /XObject/Subtype /Image/Length 6>> BI", "Q"]'

run "$tmp/forms.pdf" --page 2 >"$tmp/out.json" || fail "a page without Contents failed"
expect_json "$tmp/out.json" 'd == {"page": 2, "operations": 0, "content": ""}'

make_pdf "$tmp/trailing.pdf" "10 0 R" "q 1 0 0 1 0 0"
expect_error unsupported-content "Cannot parse the complete PDF content stream safely." \
  "$tmp/trailing.pdf" --page 1
make_pdf "$tmp/stray.pdf" "10 0 R" "q ) Q"
expect_error unsupported-content "Cannot parse the complete PDF content stream safely." \
  "$tmp/stray.pdf" --page 1

nest() { printf '%*s' "$1" '' | tr ' ' '['; printf '10 0 R'; printf '%*s' "$1" '' | tr ' ' ']'; }
make_pdf "$tmp/n48.pdf" "$(nest 48)" "q Q"
run "$tmp/n48.pdf" --page 1 >"$tmp/out.json" || fail "48 nested Contents arrays refused"
expect_json "$tmp/out.json" 'd["content"] == "q\nQ"'
make_pdf "$tmp/n49.pdf" "$(nest 49)" "q Q"
expect_error nesting-too-deep "PDF contents are recursive." "$tmp/n49.pdf" --page 1
make_pdf "$tmp/self.pdf" "20 0 R" "q Q" "20:[10 0 R 20 0 R]"
expect_error nesting-too-deep "PDF contents are recursive." "$tmp/self.pdf" --page 1
# A reference to no object stands for null: no content.
make_pdf "$tmp/missing.pdf" "[10 0 R 30 0 R]" "q Q"
run "$tmp/missing.pdf" --page 1 >"$tmp/out.json" || fail "a missing content stream refused"
expect_json "$tmp/out.json" 'd["content"] == "q\nQ"'
make_pdf "$tmp/dict.pdf" "<< /A 1 >>"
expect_error unsupported-content "Page Contents is not a stream or stream array." \
  "$tmp/dict.pdf" --page 1

for page in 0 6; do
  expect_error page-range "Page numbers must be from 1 through 5." "$tmp/forms.pdf" --page "$page"
done
if run "$tmp/forms.pdf" --page -1 2>"$tmp/stderr"; then fail "--page -1 accepted"; fi
expect_json "$tmp/stderr" "d['error']['code'] == 'invalid-option'"

qpdf --encrypt secret owner 256 -- "$tmp/forms.pdf" "$tmp/locked.pdf"
expect_error encrypted "Remove PDF password protection before editing." "$tmp/locked.pdf" --page 1
qpdf --encrypt "" owner 256 -- "$tmp/forms.pdf" "$tmp/open.pdf"
expect_error encrypted "Remove PDF password protection before editing." "$tmp/open.pdf" --page 1
echo ok
