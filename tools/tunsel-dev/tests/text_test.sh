#!/usr/bin/env bash
# End-to-end test of text: the text fixtures (non-embedded Helvetica in every rendering mode
# with text clips, an embedded TrueType font, a bare CFF font, Type 3 glyphs with d0 and d1,
# image masks inside Type 3 glyphs, vertical writing with Identity-V) render a Black plane
# that agrees with Ghostscript's tiffsep device at 150 dpi, and `record --collect-text` lists
# the text bounds per font.
#
# Tolerance: 6/255 mean absolute error on the Black plane. Ghostscript's tiffsep renders
# without anti-aliasing while ours is anti-aliased, so every glyph edge pixel may differ by
# up to a whole pixel's value; on these text-dense pages that measures 1-4/255. A glyph
# missing, misplaced by a pixel, in the wrong colour or outside its clip costs far more.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/text"
# shellcheck source=tiffsep_compare.sh
. "$here/tiffsep_compare.sh"

# Text bounds: "fonts glyphs" per fixture, as the content shows them (Type 3 glyphs count for
# no font; the vertical fixture's two Type0 fonts name different descendants).
declare -A bounds=([helvetica-modes]="1 69" [truetype]="1 65" [bare-cff]="1 65" [type3]="0 0"
                   [type3-stencil]="0 0" [vertical]="2 11")
for name in "${!bounds[@]}"; do
  "$dev" record "$fixtures/$name.pdf" --page 1 --collect-text > "$tmp/$name.json" \
    || fail "$name: record failed"
  got="$("$py" -c "
import json, sys
d = json.load(open(sys.argv[1]))
t = d['text_bounds_by_font']
print(len(t), sum(e['glyphs'] for e in t), all(e['x0'] < e['x1'] and e['y0'] < e['y1'] for e in t))
" "$tmp/$name.json")"
  [[ "$got" == "${bounds[$name]} True" ]] \
    || fail "$name: text bounds are '$got', expected '${bounds[$name]} True'"
done
"$dev" record "$fixtures/truetype.pdf" --page 1 > "$tmp/plain.json"
! grep -q text_bounds_by_font "$tmp/plain.json" || fail "text bounds listed without --collect-text"

if ! tiffsep_available; then
  echo "SKIP: Ghostscript is not installed; Black planes not compared" >&2
  exit 0
fi
for name in helvetica-modes truetype bare-cff type3 type3-stencil vertical; do
  pdf="$fixtures/$name.pdf"
  "$dev" separations "$pdf" --page 1 --dpi 150 --out "$tmp/$name" > /dev/null \
    || fail "$name: separations failed"
  tiffsep_render "$pdf" "$tmp/gs-$name" 150 || fail "$name: Ghostscript failed"
  ours="$tmp/$name/page-1/Black.tif"
  err="$(plane_mae "$ours" "$tmp/gs-$name/p1(Black).tif")"
  [[ -n "$err" ]] || fail "$name: planes could not be compared"
  at_most "$err" 0.0235294 || fail "$name: Black differs from tiffsep by $err on average (more than 6/255)"
  # A blank page agrees with a blank page: every fixture paints black.
  at_most 0.001 "$(plane_mean "$ours")" || fail "$name: nothing painted in Black"
  # The d1 glyphs set cyan, which their text's paint replaces: no other ink is used.
  if [[ "$name" == type3 || "$name" == type3-stencil ]]; then
    at_most "$(plane_mean "$tmp/$name/page-1/Cyan.tif")" 0.000001 || fail "$name: an uncoloured glyph painted cyan"
  fi
done
echo "text: all fixtures agree"
