#!/usr/bin/env bash
# `tunsel-dev text` against `pdftotext -bbox-layout` on 20 dense A4 text pages (the page of
# the text benchmarks: 90 lines of 100 characters of Helvetica at 7 points), median of 5 runs.
# Goal: tunsel-dev takes at most 2 × pdftotext's time.
#   bench/text_vs_pdftotext.sh [TUNSEL_DEV] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
runs="${2:-5}"
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work/text20.pdf" <<'PY'
import sys
words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789 "
content = "0 0 0 1 k BT /F1 7 Tf 8.4 TL 20 815 Td\n"
for line in range(90):
    content += "(" + "".join(words[(line * 7 + i) % len(words)] for i in range(100)) + ") Tj T*\n"
content += "ET\n"
pages = 20
objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [%s] /Count %d >>" % (
            " ".join("%d 0 R" % (10 + i) for i in range(pages)), pages),
        3: "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
        4: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
for i in range(pages):
    objs[10 + i] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 3 0 R "
                    "/Resources << /Font << /F1 4 0 R >> >> >>")
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += b"%d 0 obj\n%s\nendobj\n" % (n, objs[n].encode())
size = max(objs) + 1
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % size
for n in range(1, size):
    out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
open(sys.argv[1], "wb").write(out)
PY
ours="$(median_time "$dev" text "$work/text20.pdf")"
theirs="$(median_time pdftotext -bbox-layout "$work/text20.pdf" "$work/out.html")"
ratio="$(echo "$ours / $theirs" | bc -l)"
printf 'tunsel-dev text: %.3f s   pdftotext -bbox-layout: %.3f s   ratio %.2f (goal: at most 2)\n' \
  "$ours" "$theirs" "$ratio"
