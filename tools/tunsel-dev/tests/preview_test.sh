#!/usr/bin/env bash
# End-to-end test of `tunsel-dev preview` on the flat-colour fixtures: the PNG of each view
# opens in ImageMagick with the page's size, the overlay counts are the areas the fixture
# marks, the one-ink view is that ink's film, and bad requests fail without writing.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/sep"
icc="${TUNSEL_ICC_DIR:-/usr/share/color/icc}"  # the profiles scripts/setup.sh installs
expect_json() {  # file, python expression over `d` and `count(code)`, a finding's pixels
  "$py" -c "import json,sys; d=json.load(open(sys.argv[1]))
count = lambda code: sum(round(f['area'] * d['width'] * d['height']) for f in d['findings'] if f['code'] == code)
assert $2, d" "$1" \
    || fail "$1 does not satisfy: $2"
}
preview() {  # name, args...
  local name="$1"; shift
  "$dev" preview "$@" --page 1 --dpi 150 --out "$tmp/$name.png" > "$tmp/$name.json" \
    || fail "preview $name failed"
  [[ "$(identify -format '%wx%h %m' "$tmp/$name.png")" == "500x300 PNG" ]] \
    || fail "$name.png is not a 500 × 300 PNG"
}

# Overprint page (240 × 144 pt = 500 × 300 px): magenta overprints 144 × 48 pt (30000 px),
# the spot 48 × 36 pt (7500 px); magenta over black is rich black on 72 × 48 pt (15000 px).
preview warnings "$fixtures/overprint-flat.pdf" --view composite \
  --overlays rich-black,overprint,white-overprint
expect_json "$tmp/warnings.json" "d['width'] * d['height'] == 150000 and count('overprint') == 37500 \
  and count('white-overprint') == 0 and count('rich-black') == 15000"
preview plain "$fixtures/overprint-flat.pdf" --view composite
expect_json "$tmp/plain.json" "count('overprint') == 0 and count('rich-black') == 0"

# Total ink: magenta over cyan and over black, and the spot over black, hold 200 % of ink,
# above a 150 % limit (15000 + 15000 + 7500 px); 255 × 2 at most.
preview total "$fixtures/overprint-flat.pdf" --view total-ink --limit 150
expect_json "$tmp/total.json" "count('total-ink-over-limit') == 37500 and d['max_total_ink'] == 510 / 255"

# One ink: the film of the spot is as dark as its plane is full.
preview ink "$fixtures/spot-flat.pdf" --view "ink=PANTONE 485 C"
mean="$(convert "$tmp/ink.png" -colorspace Gray -format '%[fx:mean]' info:)"
awk -v m="$mean" 'BEGIN { d = m - (1 - 0.3 - 0.15 * 128 / 255); exit !(d < 0.002 && d > -0.002) }' \
  || fail "the spot's film has mean $mean"

# Composite through a CMYK output profile.
preview profiled "$fixtures/cmyk-flat.pdf" --view composite \
  --cmyk-profile "$icc/ghostscript/default_cmyk.icc"

expect_error() {  # code, args...
  local code="$1"; shift
  if "$dev" preview "$@" > /dev/null 2> "$tmp/err"; then fail "$* succeeded"; fi
  grep -q "\"code\": \"$code\"" "$tmp/err" || fail "$* did not fail with $code: $(cat "$tmp/err")"
}
expect_error invalid-option "$fixtures/spot-flat.pdf" --view ink=Nope --out "$tmp/e1.png"
expect_error invalid-option "$fixtures/spot-flat.pdf" --view pixels --out "$tmp/e2.png"
expect_error invalid-option "$fixtures/spot-flat.pdf" --overlays glitter --out "$tmp/e3.png"
expect_error page-range "$fixtures/spot-flat.pdf" --page 3 --out "$tmp/e4.png"
expect_error file-not-found "$tmp/missing.pdf" --out "$tmp/e5.png"
cp "$fixtures/spot-flat.pdf" "$tmp/input.pdf"
expect_error same-file "$tmp/input.pdf" --out "$tmp/./input.pdf"
cmp -s "$tmp/input.pdf" "$fixtures/spot-flat.pdf" || fail "the input was overwritten"
expect_error invalid-option "$fixtures/spot-flat.pdf" --cmyk-profile "$icc/sRGB.icc" \
  --out "$tmp/e6.png"
for n in 1 2 3 4 5 6; do [[ ! -e "$tmp/e$n.png" ]] || fail "a failed run wrote e$n.png"; done
[[ -z "$(ls -A "$tmp" | grep -v '\.\(png\|json\|pdf\)$' | grep -v '^err$')" ]] \
  || fail "temporaries left behind: $(ls -A "$tmp")"

echo "preview: OK"
