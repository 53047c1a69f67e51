#!/usr/bin/env bash
# End-to-end test of `tunsel-dev view-image`: the viewer's resolution limits (A4 at 300 dpi,
# a long strip), a region at exactly its resolution, the RGBA PNG, the one-pixel ink readout,
# and the 36 dpi coverage against Ghostscript's ink_cov device.
. "$(dirname "$0")/test_prelude.sh"

# One-page PDFs of a given size and content, written by the fixtures' shared PDF writer.
make_pdf() {  # out, width, height, content
  python3 - "$src/libs/tunsel/tests/fixtures" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pdf_file import page_objects, pdf_bytes
out, w, h, content = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5].encode()
stream = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
box = b"0 0 %s %s" % (w.encode(), h.encode())
open(out, "wb").write(pdf_bytes(page_objects(stream, media_box=box)))
PY
}

cmyk='0.2 0.4 0 0.1 k 40 60 300 420 re f 0 0 1 0 k 250 500 300 250 re f 0.7 0 0 0.3 k 0 0 595.28 40 re f 0 0 0 1 k 100 700 50 50 re f'
make_pdf "$tmp/a4.pdf" 595.28 841.89 "$cmyk"
make_pdf "$tmp/strip.pdf" 21600 72 '0 1 0 0 k 0 0 21600 72 re f'

# A4 requested whole at 300 dpi is lowered to about four million pixels.
"$dev" view-image "$tmp/a4.pdf" --page 1 --dpi 300 --out "$tmp/a4.png" >"$tmp/out.json"
expect_json "$tmp/out.json" "abs(d['dpi'] - 203.2) < 0.05 and d['height'] == 2376 and d['width'] * d['height'] <= 4000000"
expect_json "$tmp/out.json" "[i['name'] for i in d['inks']] == ['Cyan', 'Magenta', 'Yellow', 'Black'] and d['warnings'] == [] and d['record_ms'] > 0"
python3 - "$tmp/a4.png" "$tmp/out.json" <<'PY' || fail "the PNG is not the RGBA image"
import json, struct, sys
png = open(sys.argv[1], "rb").read()
d = json.load(open(sys.argv[2]))
assert png[:8] == b"\x89PNG\r\n\x1a\n"
width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
assert (width, height, depth, colour) == (d["width"], d["height"], 8, 6), (width, height, colour)
PY
"$dev" view-image "$tmp/a4.pdf" --dpi 72 >"$tmp/out.json"
expect_json "$tmp/out.json" "d['dpi'] == 72 and (d['width'], d['height']) == (595, 842)"

# A 300 × 1 inch strip is under the pixel limit at 72 dpi, but its long side is not.
"$dev" view-image "$tmp/strip.pdf" --dpi 72 >"$tmp/out.json"
expect_json "$tmp/out.json" "abs(d['dpi'] - 54.6) < 0.01 and d['width'] == 16383"
# A region keeps the resolution, however large the page.
"$dev" view-image "$tmp/strip.pdf" --dpi 600 --region 1000,100,64,32 --ink 1 >"$tmp/out.json"
expect_json "$tmp/out.json" "d['dpi'] == 600 and (d['width'], d['height']) == (64, 32)"
for bad in 0 -5 nan inf; do
  if "$dev" view-image "$tmp/a4.pdf" --dpi "$bad" >/dev/null 2>"$tmp/stderr"; then
    fail "accepted --dpi $bad"
  fi
  expect_json "$tmp/stderr" "d['error']['code'] == 'render-failed'"
done

# The ink readout of one pixel; nothing past the page's edge.
"$dev" view-image "$tmp/a4.pdf" --dpi 72 --sample 120,116 >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'inks': [0, 0, 0, 255]}"
"$dev" view-image "$tmp/a4.pdf" --dpi 72 --sample 595,0 >"$tmp/out.json"
expect_json "$tmp/out.json" "d == {'inks': None}"

# Coverage at 36 dpi, within one percentage point of Ghostscript's count.
"$dev" view-image "$tmp/a4.pdf" --coverage >"$tmp/out.json"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ink_cov -r36 -o - "$tmp/a4.pdf" >"$tmp/gs.txt"
python3 - "$tmp/out.json" "$tmp/gs.txt" <<'PY' || fail "coverage differs from ink_cov"
import json, sys
ours = [v * 100 for v in json.load(open(sys.argv[1]))["coverage"]]
theirs = [float(x) for x in open(sys.argv[2]).read().split()[:4]]
assert len(ours) == 4 and any(t > 1 for t in theirs), (ours, theirs)
for o, t in zip(ours, theirs):
    assert abs(o - t) <= 1.0, (ours, theirs)
PY

# A thumbnail is its width wide.
"$dev" view-image "$tmp/a4.pdf" --thumbnail 120 >"$tmp/out.json"
expect_json "$tmp/out.json" "d['width'] == 120 and d['height'] == 170"
echo "view-image: ok"
