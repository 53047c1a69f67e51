#!/usr/bin/env bash
# Times the content codec against `mutool clean -s -d` on the same page of one million path
# operations. Usage: scripts/content_codec_compare.sh BUILD_DIR (default build/release).
# Without mutool (Debian package mupdf-tools) only our side is timed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

python3 - "$tmp/content.txt" "$tmp/page.pdf" <<'PY'
import sys
seed = 12345
def nxt():
    global seed
    seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
    return (seed >> 8) / float(1 << 24) * 600.0
lines = []
for i in range(1000000):
    r = i % 50
    if r == 0:
        lines.append("%.3f %.3f m" % (nxt(), nxt()))
    elif r == 49:
        lines.append("f")
    elif i % 3 == 0:
        lines.append(" ".join("%.3f" % nxt() for _ in range(6)) + " c")
    else:
        lines.append("%.3f %.3f l" % (nxt(), nxt()))
data = ("\n".join(lines) + "\n").encode()
open(sys.argv[1], "wb").write(data)
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R >>",
        4: b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"}
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, 5))
out += b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
open(sys.argv[2], "wb").write(out)
PY

ours=$(TUNSEL_CONTENT_FILE="$tmp/content.txt" "$build/bench/bench_content_codec_bench" \
  --benchmark_filter=BM_TokenizeAndEncode$ --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {print $3 / 1000}')
echo "tokenize and encode: ${ours} s (median of 5)"
if ! command -v mutool >/dev/null; then
  echo "mutool not installed (mupdf-tools): no comparison"
  exit 0
fi
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s.%N)
  mutool clean -s -d "$tmp/page.pdf" "$tmp/out.pdf"
  t=$(echo "$(date +%s.%N) - $start" | bc)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
done
echo "mutool clean -s -d: ${best} s (best of 5)"
echo "ratio: $(echo "scale=3; $ours / $best" | bc)"
