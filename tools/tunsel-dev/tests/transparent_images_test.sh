#!/usr/bin/env bash
# End-to-end test of `tunsel-dev transparent-images` on a small fixture, case by case: which
# images are listed and with what opacity, blend mode and group, the background under each,
# the object numbers that pdfimages shows and has_alpha exactly where it shows a soft mask;
# and a resolution whose page planes would take gigabytes answers null instead of aborting.
. "$(dirname "$0")/test_prelude.sh"
pdf="$src/libs/tunsel/tests/fixtures/analysis/transparent-images.pdf"

"$dev" transparent-images "$pdf" --page 1 --dpi 72 > "$tmp/p1.json" || fail "page 1 failed"
"$dev" transparent-images "$pdf" --page 2 --dpi 72 > "$tmp/p2.json" || fail "page 2 failed"
pdfimages -list "$pdf" > "$tmp/list.txt"

"$py" - "$tmp/p1.json" "$tmp/p2.json" "$tmp/list.txt" <<'PY' || fail "report"
import json, sys
p1 = json.load(open(sys.argv[1]))
p2 = json.load(open(sys.argv[2]))
cyan = {"Cyan": 0.4, "Magenta": 0, "Yellow": 0, "Black": 0}
# item_index, object, opacity, blend_mode, in_group, has_alpha, backdrop
expected = [
    (3, "11 0 R", 0.99, "Normal", False, False, cyan),          # 0.99 opacity
    (4, "12 0 R", 1, "Multiply", False, False, cyan),           # its own Multiply
    (5, "13 0 R", 0.25, "Normal", True, False, cyan),           # 0.5 in a group at 0.5
    (6, "14 0 R", 1, "Screen", True, False, cyan),              # Normal in a Screen group
    (7, "15 0 R", 1, "Normal", False, True, cyan),              # its own soft mask
    (8, "11 0 R", 0.5, "Normal", False, False, None),           # half over white
    (9, "11 0 R", 0.5, "Normal", False, False,                  # smaller than a pixel
     {"Cyan": 0, "Magenta": 1, "Yellow": 0, "Black": 0}),
    (10, None, 0.5, "Normal", False, False, cyan),              # inline
]
images = p1["images"]
assert p1["page"] == 1
assert len(images) == len(expected), [i["item_index"] for i in images]
for got, (item, obj, opacity, mode, in_group, alpha, backdrop) in zip(images, expected):
    where = "item %d" % item
    assert got["item_index"] == item, (where, got)
    assert got["object"] == obj, (where, got)
    assert abs(got["opacity"] - opacity) < 1e-6, (where, got)
    assert got["blend_mode"] == mode, (where, got)
    assert got["in_group"] == in_group, (where, got)
    assert got["has_alpha"] == alpha, (where, got)
    assert got["soft_mask"] is False, (where, got)
    assert (got["width"], got["height"]) == (2, 2), (where, got)
    if backdrop is None:
        assert got["backdrop"] is None, (where, got)
    else:
        assert list(got["backdrop"]) == list(backdrop), (where, got)
        for name, value in backdrop.items():
            assert abs(got["backdrop"][name] - value) < 1e-6, (where, name, got)
assert all(abs(a - b) < 1e-9 for a, b in zip(images[0]["transform"], [10, 0, 0, 10, 10, 44])), images[0]

# pdfimages: every image drawn in order; the opaque first one is not listed, soft masks
# belong to the image before them.
rows = [line.split() for line in open(sys.argv[3]).read().splitlines()[2:]]
drawn, masked = [], set()
for r in rows:
    if r[0] != "1":
        continue
    if r[2] == "smask":
        masked.add(len(drawn) - 1)
        continue
    drawn.append(None if r[10] == "[inline]" else "%s %s R" % (r[10], r[11]))
assert [i["object"] for i in images] == drawn[1:], (drawn, images)
assert {k for k, i in enumerate(images, 1) if i["has_alpha"]} == masked, masked

spot = p2["images"]
assert len(spot) == 1, spot
assert list(spot[0]["backdrop"]) == ["Cyan", "Magenta", "Yellow", "Black", "SpotOrange"], spot
assert abs(spot[0]["backdrop"]["Cyan"] - 51 / 255) < 1e-6, spot
assert abs(spot[0]["backdrop"]["SpotOrange"] - 128 / 255) < 1e-6, spot
PY

# 10000 dpi: the page planes would need 2.7 GB; every backdrop is null and nothing aborts.
"$dev" transparent-images "$pdf" --page 1 --dpi 10000 > "$tmp/huge.json" \
  || fail "10000 dpi failed"
"$py" -c "
import json, sys
d = json.load(open(sys.argv[1]))
assert len(d['images']) == 8 and all(i['backdrop'] is None for i in d['images']), d
" "$tmp/huge.json" || fail "10000 dpi: $(cat "$tmp/huge.json")"
echo "OK"
