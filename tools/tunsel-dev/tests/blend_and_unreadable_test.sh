#!/usr/bin/env bash
# End-to-end test of blend modes on the page group and of content the reader cannot read
# whole, against Ghostscript's tiffsep device (overprint simulated):
# - the blend fixtures of libs/tunsel/tests/fixtures/transparency (a Color-blended gradient
#   in a knockout group, a Screen gradient under a soft mask, Difference over a fill and over
#   bare paper) at 150 dpi, where every shape lies on whole pixels;
# - the warnings with their messages in the separations report.
# The real pages of the shared corpus that show the same are compared by corpus_*_test.sh.
. "$(dirname "$0")/test_prelude.sh"
. "$src/tools/tunsel-dev/tests/tiffsep_compare.sh"
fixtures="$src/libs/tunsel/tests/fixtures"

# The report's warnings as "code<TAB>message" lines.
warning_lines() {
  "$py" -c "
import json, sys
for w in json.load(open(sys.argv[1]))['pages'][0]['warnings']: print(w['code'], w['message'], sep='\t')
" "$1"
}

"$dev" separations "$fixtures/img/jpeg_cut.pdf" --page 2 --dpi 72 --out "$tmp/cut" > "$tmp/cut.json" \
  2> /dev/null || fail "jpeg_cut: separations failed"
[[ "$(warning_lines "$tmp/cut.json")" == $'image-undecodable\tAn image could not be decoded in full.' ]] \
  || fail "jpeg_cut: warnings are '$(warning_lines "$tmp/cut.json")'"
"$dev" separations "$fixtures/record/content_budgets.pdf" --page 2 --dpi 18 --out "$tmp/budget" \
  > "$tmp/budget.json" || fail "content_budgets: separations failed"
[[ "$(warning_lines "$tmp/budget.json")" == $'content-limit\tThe page has more content than can be recorded. Some objects were skipped.' ]] \
  || fail "content_budgets: warnings are '$(warning_lines "$tmp/budget.json")'"

if ! tiffsep_available; then
  echo "SKIP: Ghostscript is not installed; planes not compared" >&2
  exit 0
fi

# Layers combine in one or two rounding steps: 1/255 on average covers them.
for name in blend-color-knockout blend-screen-mask blend-difference-page; do
  pdf="$fixtures/transparency/$name.pdf"
  "$dev" separations "$pdf" --page 1 --dpi 150 --out "$tmp/$name" > "$tmp/$name.json" \
    || fail "$name: separations failed"
  tiffsep_render "$pdf" "$tmp/gs-$name" 150 || fail "$name: Ghostscript failed"
  compare_report_planes "$tmp/$name.json" "$tmp/$name/page-1" "$tmp/gs-$name" 1 0.0039 "$name" \
    || exit 1
done

echo "blend and unreadable content: OK"
