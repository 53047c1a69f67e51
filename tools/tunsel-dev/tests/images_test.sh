#!/usr/bin/env bash
# End-to-end test of images, shadings and tiling patterns: `tunsel-dev separations` at 150 dpi
# against Ghostscript's tiffsep device, plane by plane, on the fixtures of
# libs/tunsel/tests/fixtures/img/compare (96 pt pages: 200 pixels at 150 dpi), and the
# warnings that these paints raise in the separations report.
#
# Each case names its reference and its limit on the mean absolute ink difference (0..1):
# - Images compare with tiffsep at 150 dpi itself. Both renderers pick the nearest sample
#   for each pixel, so they differ only along sample edges that cross pixels, where the two
#   may pick the neighbouring sample; the limits sit a little above what those edges cost
#   here and far below a sample flipped, shifted by a row or column, or in the wrong ink.
# - Patterns and shadings are clipped by vector edges everywhere. tiffsep is not
#   anti-aliased and paints every pixel a shape touches, so it is rendered 8 times finer and
#   box-averaged down, which turns its edges into area coverage as ours are; what remains is
#   its fill rule's spread of up to a fine pixel along every edge.
. "$(dirname "$0")/test_prelude.sh"
. "$src/tools/tunsel-dev/tests/tiffsep_compare.sh"
fixtures="$src/libs/tunsel/tests/fixtures/img/compare"

# name, supersampling of the reference, limit, the spot inks the page must have.
cases=(
  # 8 x 8 samples, upright and turned a quarter with a mirror: 1.7-6.6/1000 measured.
  "cmyk8 1 0.0157 -"
  # 4-bit indices into a 16-colour CMYK palette.
  "indexed 1 0.0157 -"
  # 1-bit gray, 16 x 16: every sample edge is a full-contrast edge (9.6/1000 measured).
  "gray1 1 0.0196 -"
  # 16 bits per component: ours rounds the whole value, tiffsep keeps the high byte, so
  # half the samples differ by 1/255.
  "cmyk16 1 0.0118 -"
  "spot16 1 0.0118 Gold"
  # A 4 x 4 image whose 8 x 8 SMask has a finer grid, over a yellow background.
  "smask 1 0.0118 -"
  # CMYK JPEGs (the encoder writes the Adobe marker): stored values as they are, and stored
  # inverted with a Decode array that turns them back; up to 1/255 from the two decoders'
  # inverse transforms on top of the sample edges.
  "jpeg_cmyk 1 0.0157 -"
  "jpeg_cmyk_inverted 1 0.0157 -"
  # An image turned by 45 degrees with an SMask of its own grid, over yellow.
  "smask_turned 1 0.0078 -"
  # A stencil with Decode [1 0], turned by 45 degrees.
  "stencil_decode 1 0.0078 -"
  # A 16 x 16 stencil filled with a coloured pattern: the stencil's sample edges dominate.
  "stencil_pattern 1 0.0157 -"
  # Coloured cells of two rectangles with gaps between cells.
  "tiling_coloured 8 0.0039 -"
  # Solid cells that abut off the pixel grid: one even fill without seams along the cells.
  "tiling_solid 8 0.0039 -"
  # Uncoloured cells turned by 30 degrees, in a spot tint: slanted edges in every cell
  # (11.6/1000 measured, nearly all of it tiffsep's spread); a missing row of cells costs 19.
  "tiling_uncoloured 8 0.0157 Gold"
  # Axial and radial shadings with one function and with one function per ink, extended and
  # not, through sh and as shading patterns; tiffsep fills them in bands of near-constant
  # colour, so smooth ramps differ by a level or two besides the clip edges.
  "axial_cmyk 8 0.0098 -"
  "axial_spot 8 0.0078 Gold"
  "radial_cmyk 8 0.0098 -"
  "radial_spot 8 0.0078 Gold"
  # A Coons patch with bowed edges: ours is sampled at one point, tiffsep subdivides.
  "coons_cmyk 8 0.0098 -"
  "coons_spot 8 0.0098 Gold"
  # The other meshes: free-form triangles, a lattice, a tensor patch.
  "free_form_cmyk 8 0.0078 -"
  "lattice_spot 8 0.0098 Gold"
  "tensor_cmyk 8 0.0098 -"
  # A function-based shading turned by its Matrix; a radial pattern whose Background fills
  # the rest of the fill; a stroke painted with an axial pattern.
  "function_cmyk 8 0.0078 -"
  "radial_background 8 0.0098 -"
  "stroke_axial 8 0.0039 -"
)

for entry in "${cases[@]}"; do
  read -r name k limit spots <<< "$entry"
  pdf="$fixtures/$name.pdf"
  "$dev" separations "$pdf" --page 1 --dpi 150 --out "$tmp/$name" > "$tmp/$name.json" \
    || fail "$name: separations failed"
  inks="$("$py" -c "
import json, sys
d = json.load(open(sys.argv[1]))['pages'][0]
spots = [f['name'] for f in d['colorants'] if f['kind'] == 'spot']
print(d['width_px'], d['height_px'], ','.join(spots) or '-')
" "$tmp/$name.json")"
  [[ "$inks" == "200 200 $spots" ]] || fail "$name: size and spot inks are '$inks'"
  if ! tiffsep_available; then
    continue
  fi
  tiffsep_render "$pdf" "$tmp/gs-$name" 150 "$k" || fail "$name: Ghostscript failed"
  compare_report_planes "$tmp/$name.json" "$tmp/$name/page-1" "$tmp/gs-$name" 1 "$limit" \
    "$name" || exit 1
  # Every ink of tiffsep's is one of ours: four process planes and the spots above.
  gs_planes="$(cd "$tmp/gs-$name" && ls p1\(*\).tif | wc -l)"
  want=4
  [[ "$spots" != - ]] && want=$((4 + $(tr ',' '\n' <<< "$spots" | wc -l)))
  [[ "$gs_planes" == "$want" ]] || fail "$name: tiffsep made $gs_planes planes, we $want"
done
tiffsep_available || echo "SKIP: Ghostscript is not installed; planes not compared" >&2

# Warnings in the separations report: a mesh shading (of any of the four kinds) is sampled
# coarsely; a pattern whose cells pass the limit is drawn partly. Neither is raised where it
# does not apply.
warnings() {
  "$dev" separations "$1" --page 1 --dpi 150 --out "$tmp/w" > "$tmp/w.json" \
    || fail "$1: separations failed"
  "$py" -c "import json, sys; print(' '.join(w['code'] for w in json.load(open(sys.argv[1]))['pages'][0]['warnings']))" \
    "$tmp/w.json"
}
img="$src/libs/tunsel/tests/fixtures/img"
for name in coons_cmyk free_form_cmyk lattice_spot tensor_cmyk; do
  [[ "$(warnings "$fixtures/$name.pdf")" == mesh-shading-low-resolution ]] \
    || fail "$name: warnings are '$(warnings "$fixtures/$name.pdf")'"
done
[[ "$(warnings "$img/tiling_many_cells.pdf")" == tiling-pattern-limit ]] \
  || fail "tiling_many_cells: warnings are '$(warnings "$img/tiling_many_cells.pdf")'"
for name in axial_cmyk function_cmyk tiling_coloured stencil_pattern; do
  [[ -z "$(warnings "$fixtures/$name.pdf")" ]] || fail "$name: unexpected warnings"
done

echo "images: all fixtures agree"
