#!/usr/bin/env bash
# End-to-end test of `tunsel-dev raster-bleed`: content-aware and mirrored growth of PGM and PPM
# rasters, and the refusals (empty, short, too large) as invalid-option records.
. "$(dirname "$0")/test_prelude.sh"

# netpbm FILE P5|P6 W H BYTES...: a binary raster (the bytes need not match the size).
netpbm() {
  local file="$1" magic="$2" w="$3" h="$4"
  shift 4
  python3 -c "import sys; open(sys.argv[1], 'wb').write(b'%s\n%s %s\n255\n' % tuple(a.encode() for a in sys.argv[2:5]) + bytes(int(v) for v in sys.argv[5:]))" \
    "$file" "$magic" "$w" "$h" "$@"
}
samples() { python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); print(' '.join(str(b) for b in d.split(b'\n', 3)[3]))" "$1"; }
grow() {  # IN OUT L R T B [--mirror]: prints the report
  "$dev" raster-bleed "$1" --out "$2" --left "$3" --right "$4" --top "$5" --bottom "$6" "${@:7}"
}

netpbm "$tmp/line.pgm" P5 5 3 10 10 200 10 10 10 200 10 10 10 200 10 10 10 10
grow "$tmp/line.pgm" "$tmp/line_out.pgm" 0 0 3 0 > "$tmp/r.json"
[[ "$(samples "$tmp/line_out.pgm")" == \
   "10 10 200 10 10 10 10 200 10 200 10 10 10 200 10 10 10 200 10 10 10 200 10 10 10 200 10 10 10 10" ]] \
  || fail "the line into the top bleed: $(samples "$tmp/line_out.pgm")"
python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert (d['width'], d['height']) == (5, 6), d" "$tmp/r.json"

netpbm "$tmp/row.pgm" P5 3 1 1 2 3
grow "$tmp/row.pgm" "$tmp/row_out.pgm" 4 4 0 0 --mirror > /dev/null
[[ "$(samples "$tmp/row_out.pgm")" == "3 3 2 1 1 2 3 3 2 1 1" ]] || fail "one-row mirror"

netpbm "$tmp/one.pgm" P5 1 1 77
grow "$tmp/one.pgm" "$tmp/one_out.pgm" 2 2 2 2 > /dev/null
[[ "$(samples "$tmp/one_out.pgm")" == "$(printf '77 %.0s' {1..25} | sed 's/ $//')" ]] || fail "1 x 1"

netpbm "$tmp/rgb.ppm" P6 2 2 255 0 0 0 255 0 0 0 255 255 255 255
grow "$tmp/rgb.ppm" "$tmp/rgb_out.ppm" 1 4 6 2 > "$tmp/r.json"
python3 - "$tmp/rgb.ppm" "$tmp/rgb_out.ppm" "$tmp/r.json" <<'PY' || fail "RGB counts 1 4 6 2"
import json, sys
src = open(sys.argv[1], "rb").read().split(b"\n", 3)[3]
out = open(sys.argv[2], "rb").read().split(b"\n", 3)[3]
d = json.load(open(sys.argv[3]))
w, h = 2 + 1 + 4, 2 + 6 + 2
assert (d["width"], d["height"]) == (w, h), d
for y in range(h):
    for x in range(w):
        sx, sy = min(max(x - 1, 0), 1), min(max(y - 6, 0), 1)
        assert out[(y * w + x) * 3:(y * w + x) * 3 + 3] == src[(sy * 2 + sx) * 3:(sy * 2 + sx) * 3 + 3], (x, y)
PY

refused() {  # MESSAGE ARGS...
  local message="$1"
  shift
  if grow "$@" 2> "$tmp/err.json" > /dev/null; then fail "accepted: $*"; fi
  python3 -c "import json,sys; e=json.load(open(sys.argv[1]))['error']; assert (e['code'], e['message']) == ('invalid-option', sys.argv[2]), e" \
    "$tmp/err.json" "$message" || fail "$*: $(cat "$tmp/err.json")"
}
netpbm "$tmp/empty.pgm" P5 0 3
refused "Cannot build content-aware bleed for an empty raster." "$tmp/empty.pgm" "$tmp/x.pgm" 1 1 1 1
netpbm "$tmp/short.ppm" P6 3 2 $(seq 1 17)
refused "Raster data length mismatch: expected 18 bytes, got 17." "$tmp/short.ppm" "$tmp/x.ppm" 1 1 1 1
netpbm "$tmp/two.pgm" P5 2 1 5 6
refused "Raster bleed of 2 + 4294967295 + 4294967295 by 1 + 0 + 0 pixels exceeds the 1 GiB limit." \
  "$tmp/two.pgm" "$tmp/x.pgm" 4294967295 4294967295 0 0
[[ ! -e "$tmp/x.pgm" && ! -e "$tmp/x.ppm" ]] || fail "a refused raster was written"
echo "raster-bleed: ok"
