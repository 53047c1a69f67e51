#!/usr/bin/env bash
# End-to-end test of `tunsel-dev ink`: the simple formula with its warning, agreement with
# Little CMS's own calculator through an output profile, spot colours, and refused options.
set -euo pipefail
dev="$1"
corpus="${TUNSEL_CORPUS_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)/../shared/corpus}"
profile="$corpus/icc/ghostscript_default_cmyk.icc"
fail() { echo "FAIL: $*" >&2; exit 1; }

# $1 JSON text, $2 Python expression over `d` that must hold.
check() {
  python3 -c 'import json,sys; d=json.loads(sys.argv[1]); sys.exit(0 if eval(sys.argv[2]) else 1)' "$1" "$2" \
    || fail "expected $2 in: $1"
}

out="$("$dev" ink --space DeviceRGB 1 0 0)"
check "$out" 'd["inks"] == {"Cyan": 0, "Magenta": 1, "Yellow": 1, "Black": 0}'
check "$out" 'd["warnings"] == ["naive-rgb-conversion"]'

out="$("$dev" ink --space DeviceGray 0.25)"
check "$out" 'd["inks"] == {"Cyan": 0, "Magenta": 0, "Yellow": 0, "Black": 0.75} and d["warnings"] == []'

out="$("$dev" ink --space Separation --spot "PANTONE 185 C" 0.5)"
check "$out" 'list(d["inks"].items()) == [("PANTONE 185 C", 0.5)]'

out="$("$dev" ink --space DeviceN --spot Cyan --spot Spot1 0.2 0.7)"
check "$out" 'list(d["inks"].items()) == [("Cyan", 0.2), ("Spot1", 0.7)]'

out="$("$dev" ink --space Separation --spot All 0.4)"
check "$out" 'd["inks"] == {"Cyan": 0.4, "Magenta": 0.4, "Yellow": 0.4, "Black": 0.4}'

# Through the output profile: each grid colour agrees with transicc (relative colorimetric,
# RGB in 0..255, CMYK printed as 0..100) within 1/1000.
if command -v transicc >/dev/null 2>&1 && [ -f "$profile" ]; then
  for rgb in "0 0 0" "1 1 1" "1 0 0" "0 1 0" "0 0 1" "0.25 0.5 0.75" "0.5 0.5 0.5" "0.875 0.125 0.40625"; do
    out="$("$dev" ink --space DeviceRGB --cmyk-profile "$profile" $rgb)"
    check "$out" 'd["warnings"] == []'
    ref="$(echo "$rgb" | awk '{ printf "%.6f %.6f %.6f\n", $1 * 255, $2 * 255, $3 * 255 }' \
           | transicc -i '*sRGB' -o "$profile" -t 1 -n 2>/dev/null | tail -1)"
    python3 - "$out" "$ref" "$rgb" <<'PY' || fail "profile conversion of $rgb differs from transicc"
import json, sys
d = json.loads(sys.argv[1])["inks"]
ref = [float(v) / 100 for v in sys.argv[2].split()]
got = [d["Cyan"], d["Magenta"], d["Yellow"], d["Black"]]
bad = [(g, r) for g, r in zip(got, ref) if abs(g - r) > 1e-3]
if len(ref) != 4 or bad:
    print(sys.argv[3], got, ref, file=sys.stderr)
    sys.exit(1)
PY
  done
fi

# Refusals: unknown space, missing --space, a value that is no number, a broken profile.
for args in "--space Bogus 1" "1 0 0" "--space DeviceRGB x" "--space Separation 1"; do
  if "$dev" ink $args >/dev/null 2>&1; then fail "accepted: $args"; fi
done
if "$dev" ink --space DeviceRGB --cmyk-profile /nonexistent.icc 1 0 0 >/dev/null 2>&1; then
  fail "accepted a missing profile"
fi
echo "ink: ok"
