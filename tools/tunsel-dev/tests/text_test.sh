#!/usr/bin/env bash
# End-to-end test of text: the text fixtures (non-embedded Helvetica in every rendering mode
# with text clips, an embedded TrueType font, a bare CFF font, Type 3 glyphs with d0 and d1)
# render a Black plane that agrees with Ghostscript's tiffsep device at 150 dpi, and
# `record --collect-text` lists the text bounds per font.
#
# Tolerance: 6/255 mean absolute error on the Black plane. Ghostscript's tiffsep renders
# without anti-aliasing while ours is anti-aliased, so every glyph edge pixel may differ by
# up to a whole pixel's value; on these text-dense pages that measures 1-4/255. A glyph
# missing, misplaced by a pixel, in the wrong colour or outside its clip costs far more.
set -euo pipefail
dev="$1"
src="${TUNSEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)}"
fixtures="$src/libs/tunsel/tests/fixtures/text"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3

mae() { { compare -metric MAE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'; }
within() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# Text bounds: one font per fixture, with the glyph counts the content shows.
declare -A glyphs=([helvetica-modes]=69 [truetype]=65 [bare-cff]=65 [type3]=0)
for name in helvetica-modes truetype bare-cff type3; do
  "$dev" record "$fixtures/$name.pdf" --page 1 --collect-text > "$tmp/$name.json" \
    || fail "$name: record failed"
  got="$("$py" -c "
import json, sys
d = json.load(open(sys.argv[1]))
t = d['text_bounds_by_font']
print(len(t), sum(e['glyphs'] for e in t), all(e['x0'] < e['x1'] and e['y0'] < e['y1'] for e in t))
" "$tmp/$name.json")"
  want_fonts=1
  [[ "${glyphs[$name]}" == 0 ]] && want_fonts=0
  [[ "$got" == "$want_fonts ${glyphs[$name]} True" ]] \
    || fail "$name: text bounds are '$got', expected '$want_fonts ${glyphs[$name]} True'"
done
"$dev" record "$fixtures/truetype.pdf" --page 1 > "$tmp/plain.json"
! grep -q text_bounds_by_font "$tmp/plain.json" || fail "text bounds listed without --collect-text"

if ! command -v gs > /dev/null; then
  echo "SKIP: Ghostscript is not installed; Black planes not compared" >&2
  exit 0
fi
for name in helvetica-modes truetype bare-cff type3; do
  pdf="$fixtures/$name.pdf"
  "$dev" separations "$pdf" --page 1 --dpi 150 --out "$tmp/$name" > /dev/null \
    || fail "$name: separations failed"
  gs -q -dNOPAUSE -dBATCH -sDEVICE=tiffsep -r150 -sOutputFile="$tmp/gs-$name-p%d.tif" "$pdf"
  err="$(mae "$tmp/$name/page-1/Black.tif" "$tmp/gs-$name-p1(Black).tif")"
  [[ -n "$err" ]] || fail "$name: planes could not be compared"
  within "$err" 0.0235294 || fail "$name: Black differs from tiffsep by $err on average (more than 6/255)"
  # The d1 glyphs set cyan, which their text's paint replaces: no other ink is used.
  if [[ "$name" == type3 ]]; then
    cyan="$(convert "$tmp/$name/page-1/Cyan.tif" -format '%[fx:minima]' info:)"
    [[ "$cyan" == 1 ]] || fail "type3: an uncoloured glyph painted cyan"
  fi
done
echo "text: all fixtures agree"
