#!/usr/bin/env bash
# Grommet marks benchmark: bench/grommets_bench.sh [TUNSEL-DEV]
#
# A banner of about 500 MB (200 pages of 300 x 200 mm, each showing its own uncompressed image
# of 2.5 MB) is marked along its top edge. The copy of the kept bytes dominates, since the reader
# touches only structure: the goal is that writing the marked file takes at most 1.5 x what
# `cp` of the same file takes followed by `sync` of the copy (the writer forces its output to
# the disk before the rename; plain `cp` is shown too). A dry run reads under 2 MiB of the file
# (a unit test asserts that with the read statistics); its time is shown.
# Prints one line per measure and exits 1 when a goal is missed.
set -eu
dev="${1:-build/release/tools/tunsel-dev/tunsel-dev}"
runs="${RUNS:-3}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/median_time.sh"

python3 - "$work/banner.pdf" <<'PY'
import sys
pages, width, height = 200, 1024, 832  # 1024 x 832 RGB pixels: 2.5 MB per image
mm = 72 / 25.4
out = open(sys.argv[1], "wb")
offsets = {}
position = 0
def put(data):
    global position
    out.write(data)
    position += len(data)
def obj(num, body, data=None):
    offsets[num] = position
    put(b"%d 0 obj\n" % num + body)
    if data is not None:
        put(b"\nstream\n")
        put(data)
        put(b"\nendstream")
    put(b"\nendobj\n")
put(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
kids = b" ".join(b"%d 0 R" % (3 + 3 * p) for p in range(pages))
obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
obj(2, b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 %.3f %.3f] >>" % (
    kids, pages, 300 * mm, 200 * mm))
size = width * height * 3
for p in range(pages):
    page, content, image = 3 + 3 * p, 4 + 3 * p, 5 + 3 * p
    obj(page, b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R /Resources << /XObject << /Im "
              b"%d 0 R >> >> >>" % (content, image))
    draw = b"q %.3f 0 0 %.3f 0 0 cm /Im Do Q" % (300 * mm, 200 * mm)
    obj(content, b"<< /Length %d >>" % len(draw), draw)
    pixel = bytes(((p * 37) % 256, (p * 91) % 256, 200))
    obj(image, b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
               b"/BitsPerComponent 8 /Length %d >>" % (width, height, size), pixel * (size // 3))
count = 3 + 3 * pages
xref = position
put(b"xref\n0 %d\n0000000000 65535 f \n" % count)
for num in range(1, count):
    put(b"%010d 00000 n \n" % offsets[num])
put(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref))
PY
printf '{"edges":["top"],"spacingMm":100,"insetMm":10}' >"$work/request.json"
bytes=$(stat -c %s "$work/banner.pdf")
cat "$work/banner.pdf" >/dev/null  # the input in the page cache for every measure

copy_and_sync() { cp "$1" "$2" && sync "$2"; }
cp_time=$(median_time cp "$work/banner.pdf" "$work/copy.pdf")
cp_sync_time=$(median_time copy_and_sync "$work/banner.pdf" "$work/copy.pdf")
rm -f "$work/copy.pdf"
write_time=$(median_time "$dev" grommets "$work/banner.pdf" "$work/request.json" --out "$work/out.pdf")
dry_time=$(median_time "$dev" grommets "$work/banner.pdf" "$work/request.json" --dry-run)
"$dev" grommets "$work/banner.pdf" "$work/request.json" --out "$work/out.pdf" >/dev/null
cmp -s -n "$bytes" "$work/banner.pdf" "$work/out.pdf" || { echo "the output does not keep the input"; exit 1; }

ratio=$(echo "$write_time / $cp_sync_time" | bc -l)
printf 'banner: %d bytes, 200 pages; cores: %s\n' "$bytes" "$(nproc)"
printf 'cp: %.3f s; cp + sync: %.3f s\n' "$cp_time" "$cp_sync_time"
printf 'grommets --out: %.3f s (%.2f x cp + sync; goal at most 1.5)\n' "$write_time" "$ratio"
printf 'grommets --dry-run: %.3f s\n' "$dry_time"
if (($(echo "$ratio > 1.5" | bc -l))); then
  echo "FAIL: writing the marked file takes more than 1.5 x cp + sync"
  exit 1
fi
