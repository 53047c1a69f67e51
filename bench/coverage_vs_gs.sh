#!/usr/bin/env bash
# `tunsel-dev coverage --dpi 150` against Ghostscript's `-sDEVICE=inkcov -r150` on 50 A4
# pages (each a grid of overlapping CMYK and spot fills, some overprinting, with a block of
# text), median of 5 runs. Goal: tunsel-dev at least 3 × faster.
#   bench/coverage_vs_gs.sh [TUNSEL_DEV] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
runs="${2:-5}"
command -v gs > /dev/null || { echo "gs is not installed" >&2; exit 1; }
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work/pages50.pdf" <<'PY'
import sys
pages = 50
objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [%s] /Count %d >>" % (
            " ".join("%d 0 R" % (100 + 2 * i) for i in range(pages)), pages),
        3: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        4: "<< /Type /ExtGState /OP true /op true /OPM 1 >>",
        5: "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
           "/C1 [0 0.15 0.91 0.1] /N 1 >>]"}
for p in range(pages):
    ops = []
    for row in range(12):
        for col in range(8):
            k = (p * 31 + row * 8 + col) % 7
            c = [(k * 0.13) % 1, (k * 0.29) % 1, (k * 0.41) % 1, (k * 0.07) % 1]
            x, y = 20 + col * 70, 40 + row * 62
            if k == 3:
                ops.append("/Gold cs 0.8 scn %d %d 90 80 re f" % (x, y))
            elif k == 5:
                ops.append("q /OP gs %.2f %.2f %.2f %.2f k %d %d 90 80 re f Q" % (*c, x, y))
            else:
                ops.append("%.2f %.2f %.2f %.2f k %d %d 90 80 re f" % (*c, x, y))
    ops.append("0 0 0 1 k BT /F1 9 Tf 11 TL 40 780 Td")
    ops += ["(Page %d line %d of the coverage benchmark, ink on ink.) Tj T*" % (p + 1, i)
            for i in range(20)]
    ops.append("ET")
    content = "\n".join(ops)
    objs[100 + 2 * p] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] "
                         "/Contents %d 0 R /Resources << /Font << /F1 3 0 R >> "
                         "/ExtGState << /OP 4 0 R >> /ColorSpace << /Gold 5 0 R >> >> >>"
                         % (101 + 2 * p))
    objs[101 + 2 * p] = "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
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
ours="$(median_time "$dev" coverage "$work/pages50.pdf" --dpi 150)"
theirs="$(median_time gs -q -o - -sDEVICE=inkcov -r150 "$work/pages50.pdf")"
speedup="$(echo "$theirs / $ours" | bc -l)"
printf 'tunsel-dev coverage: %.3f s   gs inkcov: %.3f s   %.2f x faster (goal: at least 3)\n' \
  "$ours" "$theirs" "$speedup"
