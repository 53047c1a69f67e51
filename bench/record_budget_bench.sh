#!/usr/bin/env bash
# The recording budget on a hostile page: ten million "re f" (about 250 KB of Flate) record
# within the page's budget with "content-limit", and under a 3 GB address space the recording
# completes the same way or fails with an error, never exits 0 with part of the page unsaid.
# Prints the time and peak memory of the plain run. Takes minutes; not run by the tests.
#   bench/record_budget_bench.sh build/release/tools/tunsel-dev/tunsel-dev
set -euo pipefail
dev="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# one_page FILE MEDIABOX CONTENT [FLATE]: a one-page file.
one_page() {
  python3 - "$@" <<'PY'
import sys, zlib
path, box, content = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
content = content.replace(b"\\n", b"\n")
flate = len(sys.argv) > 4
if content.startswith(b"@repeat "):
    _, n, op = content.split(b" ", 2)
    content = op * int(n)
data = zlib.compress(content, 9) if flate else content
filt = b" /Filter /FlateDecode" if flate else b""
objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [" + box + b"] /Contents 4 0 R >>",
    b"<< /Length %d%s >>\nstream\n" % (len(data), filt) + data + b"\nendstream",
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
open(path, "wb").write(out)
PY
}

expect_json() {  # file, python expression over `d`
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert $2, d" "$1" \
    || fail "$1 does not satisfy: $2"
}

one_page "$tmp/rects.pdf" "0 0 200 200" "@repeat 10000000 0 0 1 1 re f\n" flate
/usr/bin/time -f "record: %e s, %M KB peak" "$dev" record "$tmp/rects.pdf" --page 1 >"$tmp/rec.json" \
  || fail "record failed"
expect_json "$tmp/rec.json" '"content-limit" in d["warnings"]'
expect_json "$tmp/rec.json" '0 < d["item_counts"]["total"] < 10000000'
set +e
(ulimit -v 3000000; "$dev" record "$tmp/rects.pdf" --page 1 >"$tmp/rec3.json" 2>"$tmp/err3")
status=$?
set -e
if [ "$status" -eq 0 ]; then
  expect_json "$tmp/rec3.json" '"content-limit" in d["warnings"]'
else
  [ -s "$tmp/err3" ] || fail "a failed recording under 3 GB said nothing"
fi

echo "record budget: ok"
