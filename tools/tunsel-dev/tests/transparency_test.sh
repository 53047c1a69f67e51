#!/usr/bin/env bash
# End-to-end test of transparency: `tunsel-dev separations` at 150 dpi against Ghostscript's
# tiffsep device (overprint simulated), plane by plane, on the fixtures of
# libs/tunsel/tests/fixtures/transparency: a Multiply fill at constant alpha, a knockout
# group, luminosity soft masks with and without a transfer function, an alpha soft mask, a
# form group drawn at alpha 0.5, overprint inside an isolated group, a non-isolated group over
# a backdrop, one soft mask set under two transforms, a soft mask with a grey backdrop on a
# group, and a non-isolated group inside a knockout group. Each page is also recorded, to be sure that its groups reach the renderer.
#
# Every shape lies on whole pixels at 150 dpi, so tiffsep's lack of anti-aliasing costs
# nothing here and the pages need no supersampling; what differs is only the arithmetic of
# compositing. Ghostscript composites in 8 bits per step and rounds at each one, we composite
# in floats and round once, so a pixel on which n layers meet may differ by up to about
# n/2 of 1/255. The limits (mean absolute ink difference, 0..1) are named per case below;
# all sit far below what a wrong rule costs: a group not knocking out, a backdrop not taken
# out, a lost overprint or a mask in the wrong place changes a whole area by 1/4 to 1.
. "$(dirname "$0")/test_prelude.sh"
. "$src/tools/tunsel-dev/tests/tiffsep_compare.sh"
fixtures="$src/libs/tunsel/tests/fixtures/transparency"

# name, limit, the group items the page's display list keeps (not dissolved).
cases=(
  # One blended layer over a backdrop: 1/255 covers one rounding step.
  "multiply-ca 0.0039 0"
  # Two half-transparent elements, the second knocking out the first, over yellow.
  "knockout-group 0.0039 1"
  # A fill through a mask of white, 50 % grey and black: the grey half is one rounding of
  # the mask and one of the fill (measured 1.2/1000 at most).
  "smask-luminosity 0.0078 0"
  "smask-luminosity-tr 0.0078 0"
  "smask-alpha 0.0078 0"
  # Two opaque fills combined in the group, then the group at alpha 0.5.
  "form-group-ca 0.0078 1"
  # Cyan, overprinting magenta and the yellow backdrop the group replaces.
  "overprint-isolated 0.0039 1"
  # A half-transparent element in a non-isolated group at alpha 0.5: three layers.
  "non-isolated-group 0.0078 1"
  # One mask under two transforms: each fill shows only its own lower-left 48 x 72.
  "smask-reused 0.0039 0"
  # A grey mask backdrop on a group of a half-transparent and an opaque fill.
  "smask-group-backdrop 0.0078 1"
  # A non-isolated group of two Multiply fills inside an isolated knockout group: kept as a
  # group (dissolved, its fills would knock each other out), and starting from the knockout
  # group's transparent initial backdrop, not from the blue fill before it.
  "knockout-inner-group 0.0039 2"
)

# Each fixture's groups as recorded: the kept ones are what the group compositor paints.
for entry in "${cases[@]}"; do
  read -r name _ kept <<< "$entry"
  "$dev" record "$fixtures/$name.pdf" --page 1 > "$tmp/$name-record.json" || fail "$name: record failed"
  got="$("$py" -c "import json, sys; print(json.load(open(sys.argv[1]))['groups']['kept'])" \
    "$tmp/$name-record.json")"
  [[ "$got" == "$kept" ]] || fail "$name: $got groups kept, expected $kept"
done

# The reused mask lands where each fill set it: the black fill is masked to its lower-left
# 48 x 72 pt at (12, 12), the cyan one to the same square at (132, 12); 100 x 150 pixels each,
# a tenth of the page.
"$dev" separations "$fixtures/smask-reused.pdf" --page 1 --dpi 150 --out "$tmp/reused" \
  > /dev/null || fail "smask-reused: separations failed"
for ink in Cyan Black; do
  mean="$(plane_mean "$tmp/reused/page-1/$ink.tif")"
  awk -v m="$mean" 'BEGIN { exit !(m > 0.099 && m < 0.101) }' \
    || fail "smask-reused: $ink covers $mean of the page, expected 0.1"
done
# Cyan inside its own square (page x 132-180, y 12-84; pixels 275-375 across, 125-275 down)
# and nothing where the black fill's square is.
inside="$(convert "$tmp/reused/page-1/Cyan.tif" -crop 100x150+275+125 +repage -format '%[fx:1-mean]' info:)"
[[ "$inside" == 1 ]] || fail "smask-reused: the cyan fill's square holds $inside cyan, not 1"

if ! tiffsep_available; then
  echo "SKIP: Ghostscript is not installed; planes not compared" >&2
  exit 0
fi
for entry in "${cases[@]}"; do
  read -r name limit _ <<< "$entry"
  pdf="$fixtures/$name.pdf"
  "$dev" separations "$pdf" --page 1 --dpi 150 --out "$tmp/$name" > "$tmp/$name.json" \
    || fail "$name: separations failed"
  tiffsep_render "$pdf" "$tmp/gs-$name" 150 || fail "$name: Ghostscript failed"
  compare_report_planes "$tmp/$name.json" "$tmp/$name/page-1" "$tmp/gs-$name" 1 "$limit" "$name" \
    || exit 1
done
echo "transparency: all fixtures agree"
