#!/usr/bin/env bash
# End-to-end: tunsel-dev cut-lines lists die-line candidates and stroked lengths of PDF and EPS
# sources; strip-cut-lines takes a chosen one out of the artwork and places it for the cut file.
. "$(dirname "$0")/tally_prelude.sh"

field() { jq -c "$1" "$2"; }
expect_eq() {  # expect_eq NAME ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

# A 100 x 50 pt rectangle: its candidate in mm, and 300 pt of stroke.
python3 "$here/one_page_pdf.py" "$work/rect.pdf" "0 0 100 50" "0 0 100 50 re S"
"$dev" cut-lines "$work/rect.pdf" >"$work/rect.json" || fail "rect: exit status"
expect_eq rect-path "$(field '.candidates[0].path_data' "$work/rect.json")" \
  '"M 0 17.639 L 35.278 17.639 L 35.278 0 L 0 0 Z"'
expect_eq rect-fields "$(field '.candidates[0] | keys_unsorted | length' "$work/rect.json")" 15
expect_eq rect-length "$(field '.stroked_length_mm' "$work/rect.json")" 105.83333333333333

# The same square as EPS, stroked or filled, and the EPS made a PDF by Ghostscript.
printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 72 72\n0 0 moveto 72 0 lineto 72 72 lineto 0 72 lineto closepath stroke\n' >"$work/square.eps"
sed 's/stroke/fill/' "$work/square.eps" >"$work/filled.eps"
"$dev" cut-lines "$work/square.eps" >"$work/eps.json" || fail "eps: exit status"
expect_eq eps-length "$(field '.stroked_length_mm' "$work/eps.json")" 101.6
expect_eq eps-no-candidates "$(field '.candidates' "$work/eps.json")" '[]'
"$dev" cut-lines "$work/filled.eps" >"$work/filled.json" || fail "filled eps: exit status"
expect_eq eps-filled "$(field '.stroked_length_mm' "$work/filled.json")" null
if command -v ps2pdf >/dev/null; then
  ps2pdf -dEPSCrop "$work/square.eps" "$work/square.pdf"
  "$dev" cut-lines "$work/square.pdf" >"$work/gs.json" || fail "ps2pdf: exit status"
  jq -e '(.stroked_length_mm - 101.6) | fabs < 0.01' "$work/gs.json" >/dev/null ||
    fail "ps2pdf: length $(field '.stroked_length_mm' "$work/gs.json")"
fi

# A form drawn twice: only its second drawing loses its stroke.
python3 "$here/die_line_fixtures.py" forms "$work/forms.pdf"
"$dev" cut-lines "$work/forms.pdf" >"$work/forms.json" || fail "forms: exit status"
expect_eq forms-ids "$(field '[.candidates[] | .id, .suggested]' "$work/forms.json")" \
  '["p1-fDieLine@5-o3",true,"p1-fDieLine@9-o3",true]'
"$dev" strip-cut-lines "$work/forms.pdf" --page 1 --ids p1-fDieLine@9-o3 \
  --out "$work/stripped.pdf" >"$work/strip.json" || fail "strip: exit status"
expect_eq strip-content "$(field '.content' "$work/strip.json")" \
  '"q\n0.9 g\n0 0 200 200 re\nf\nq\n/DieLine Do\nQ\nq\n1 0 0 1 100 0 cm\n/DieLine__dunvey_9 Do\nQ\nQ"'
expect_eq strip-xobjects "$(field '.xobjects' "$work/strip.json")" '["DieLine","DieLine__dunvey_9"]'
expect_eq strip-cut "$(field '.cut_paths[0] | [.id, .segments[0], .segments[2], .segments[4]]' "$work/strip.json")" \
  '["p1-fDieLine@9-o3",["m",120,20],["l",150,50],["h"]]'
qpdf --check "$work/stripped.pdf" >/dev/null 2>&1 || fail "strip: qpdf --check"
# At 72 dpi the first square's left edge (x 20) is blue, the second's (x 120) grey.
pdftoppm -r 72 -f 1 -l 1 -x 0 -y 165 -W 200 -H 1 "$work/stripped.pdf" >"$work/row.ppm"
python3 - "$work/row.ppm" <<'PY' || fail "strip: pixels of the stripped page"
import sys
data = open(sys.argv[1], "rb").read()
pixels = data.split(b"\n", 3)[3]
px = lambda x: tuple(pixels[3 * x:3 * x + 3])
first, second = px(20), px(120)
assert first[2] > 200 and first[0] < 100, first
assert abs(second[0] - 230) < 4 and abs(second[2] - 230) < 4, second
PY
if "$dev" strip-cut-lines "$work/forms.pdf" --page 1 --ids p1-o3 --out "$work/forms.pdf" \
  >/dev/null 2>"$work/err"; then
  fail "strip over its source: exit status 0"
fi
cmp -s "$work/forms.pdf" <(python3 "$here/die_line_fixtures.py" forms /dev/stdout) ||
  fail "strip over its source: the source changed"

exit $((failures > 0))
