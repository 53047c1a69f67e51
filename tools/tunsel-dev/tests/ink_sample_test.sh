#!/usr/bin/env bash
# End-to-end test of `tunsel-dev ink-sample`: the inks under a pixel are the bytes that
# `separations` wrote there in every plane, null at x = width; a strip past the right edge
# holds exactly the clamped rectangle of the planes, pixel-interleaved.
. "$(dirname "$0")/test_prelude.sh"
pdf="$src/libs/tunsel/tests/fixtures/analysis/flatten.pdf"

for page in 2; do  # process inks and two spots
  "$dev" separations "$pdf" --page "$page" --dpi 150 --out "$tmp/sep" > "$tmp/sep.json" \
    || fail "separations failed on page $page"
  # The planes as ink bytes, one raw file per plane (ours are WhiteIsZero: gray = 255 − ink).
  "$py" -c "
import json, sys
for f in json.load(open(sys.argv[1]))['pages'][0]['colorants']: print(f['file'])
" "$tmp/sep.json" > "$tmp/files.txt"
  k=0
  while read -r file; do
    convert "$tmp/sep/page-$page/$file" -depth 8 -negate "gray:$tmp/plane-$k.raw"
    k=$((k + 1))
  done < "$tmp/files.txt"

  pixels=(0,0 499,299 30,40 250,100 310,150 100,250)
  for xy in "${pixels[@]}"; do
    "$dev" ink-sample "$pdf" --page "$page" --dpi 150 --pixel "$xy" > "$tmp/pixel-$xy.json" \
      || fail "ink-sample failed at $xy"
  done
  "$py" - "$tmp/sep.json" "$tmp" "${pixels[@]}" <<'PY' || fail "page $page pixels"
import json, sys
sep = json.load(open(sys.argv[1]))["pages"][0]
tmp = sys.argv[2]
w = sep["width_px"]
names = [f["name"] for f in sep["colorants"]]
planes = [open("%s/plane-%d.raw" % (tmp, k), "rb").read() for k in range(len(names))]
for xy in sys.argv[3:]:
    got = json.load(open("%s/pixel-%s.json" % (tmp, xy)))
    x, y = map(int, xy.split(","))
    assert (got["x"], got["y"]) == (x, y), got
    assert [i["name"] for i in got["inks"]] == names, got
    for k, ink in enumerate(got["inks"]):
        assert ink["value"] == planes[k][y * w + x], (xy, ink, planes[k][y * w + x])
PY
  "$dev" ink-sample "$pdf" --page "$page" --dpi 150 --pixel 500,0 > "$tmp/off.json"
  grep -q '"inks": null' "$tmp/off.json" || fail "x = width: $(cat "$tmp/off.json")"
  "$dev" ink-sample "$pdf" --page "$page" --dpi 150 --pixel 0,300 > "$tmp/off.json"
  grep -q '"inks": null' "$tmp/off.json" || fail "y = height: $(cat "$tmp/off.json")"

  # A strip past the right edge: 500 px wide page, asked 470..570.
  "$dev" ink-sample "$pdf" --page "$page" --dpi 150 --strip 470,100,100,37 --out "$tmp/strip.bin" \
    > "$tmp/strip.json" || fail "strip failed"
  "$py" - "$tmp/sep.json" "$tmp/strip.json" "$tmp" <<'PY' || fail "page $page strip"
import json, sys
sep = json.load(open(sys.argv[1]))["pages"][0]
got = json.load(open(sys.argv[2]))
w = sep["width_px"]
k = len(sep["colorants"])
assert (got["x"], got["y"], got["width"], got["height"], got["channels"]) == (470, 100, 30, 37, k), got
data = open(sys.argv[3] + "/strip.bin", "rb").read()
assert len(data) == 30 * 37 * k, len(data)
planes = [open("%s/plane-%d.raw" % (sys.argv[3], c), "rb").read() for c in range(k)]
for y in range(37):
    for x in range(30):
        for c in range(k):
            assert data[(y * 30 + x) * k + c] == planes[c][(100 + y) * w + 470 + x], (x, y, c)
PY
  rm -rf "$tmp/sep" "$tmp"/plane-*.raw "$tmp"/pixel-*.json
done

# Errors: both or neither of --pixel and --strip, a strip without --out.
for args in "--pixel 1,2 --strip 0,0,1,1 --out $tmp/x" "" "--strip 0,0,1,1" "--pixel 1"; do
  # shellcheck disable=SC2086
  if "$dev" ink-sample "$pdf" --page 1 --dpi 72 $args > /dev/null 2> "$tmp/err.txt"; then
    fail "accepted: $args"
  fi
  grep -q '"invalid-option"' "$tmp/err.txt" || fail "$args: $(cat "$tmp/err.txt")"
done
echo "OK"
