# Ink planes of `tunsel-dev separations` against Ghostscript's tiffsep device, for the driver
# tests to source:  . "$(dirname "$0")/tiffsep_compare.sh"
#
# Both kinds of plane read as 1 − ink in ImageMagick (ours are WhiteIsZero, tiffsep's
# MinIsBlack with 255 = no ink), so differences below are ink against ink, 0..1.
# Needs ImageMagick (compare, convert); the callers skip the comparison when `gs` is missing.

# True when Ghostscript is installed.
tiffsep_available() { command -v gs > /dev/null; }

# tiffsep_render PDF DIR DPI [SUPERSAMPLE]: every page into DIR/p<page>(<ink>).tif, overprint
# simulated. With SUPERSAMPLE k > 1 the page is rendered at DPI × k and every plane is
# box-averaged down by k, so that its edges carry area coverage as our anti-aliased planes do;
# tiffsep itself paints every pixel a shape touches at full strength. The page size in points
# times DPI / 72 should be a whole number, or the two rasters round differently.
tiffsep_render() {
  local pdf="$1" dir="$2" dpi="$3" k="${4:-1}"
  mkdir -p "$dir"
  if [[ "$k" == 1 ]]; then
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -dOverprint=/simulate -r"$dpi" \
      -sOutputFile="$dir/p%d.tif" "$pdf" || return 1
    return 0
  fi
  local fine="$dir/fine"
  mkdir -p "$fine"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -dOverprint=/simulate \
    -r"$(awk -v d="$dpi" -v k="$k" 'BEGIN { print d * k }')" \
    -sOutputFile="$fine/p%d.tif" "$pdf" || return 1
  local f scale
  scale="$(awk -v k="$k" 'BEGIN { printf "%.10g%%", 100 / k }')"
  for f in "$fine"/*.tif; do
    convert "$f" -filter box -resize "$scale" "$dir/$(basename "$f")" || return 1
  done
}

# plane_mae A B [GEOMETRY]: mean absolute ink difference of two planes (0..1), optionally of
# the crop GEOMETRY (WxH+X+Y) of both; empty when they cannot be compared (sizes differ).
plane_mae() { _plane_metric MAE "$@"; }
# plane_pae A B [GEOMETRY]: the largest ink difference of any pixel (0..1).
plane_pae() { _plane_metric PAE "$@"; }

_plane_metric() {
  local metric="$1" a="$2" b="$3"
  if [[ -n "${4:-}" ]]; then
    local crops
    crops="$(mktemp -d)"
    convert "$a" -crop "$4" +repage "$crops/a.tif" && convert "$b" -crop "$4" +repage "$crops/b.tif" \
      && _plane_metric "$metric" "$crops/a.tif" "$crops/b.tif"
    rm -rf "$crops"
    return 0
  fi
  { compare -metric "$metric" "$a" "$b" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'
}

# plane_mean A: mean ink of a plane (0..1).
plane_mean() { convert "$1" -format '%[fx:1-mean]' info:; }

# True when the number A is at most B.
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && a + 0 <= b + 0) }'; }

# compare_report_planes REPORT FOLDER GSDIR PAGE LIMIT LABEL: every plane that a
# `tunsel-dev separations` report lists (its page's "colorants": name, file) against tiffsep's plane of
# the same ink; prints "FAIL: LABEL: ..." and returns 1 at the first ink that has no tiffsep
# plane or whose mean absolute difference passes LIMIT (0..1).
compare_report_planes() {
  local report="$1" folder="$2" gsdir="$3" page="$4" limit="$5" label="$6"
  local py=python3 file ink err
  [[ -x /usr/bin/python3 ]] && py=/usr/bin/python3
  while IFS=$'\t' read -r file ink; do
    if [[ ! -f "$gsdir/p$page($ink).tif" ]]; then
      echo "FAIL: $label: Ghostscript made no plane for $ink" >&2
      return 1
    fi
    err="$(plane_mae "$folder/$file" "$gsdir/p$page($ink).tif")"
    if ! at_most "$err" "$limit"; then
      echo "FAIL: $label: $ink differs from tiffsep by '${err}' on average (limit $limit)" >&2
      return 1
    fi
  done < <("$py" -c "
import json, sys
for f in json.load(open(sys.argv[1]))['pages'][0]['colorants']: print(f['file'], f['name'], sep='\t')
" "$report")
}

# plane_edge_excess A B: the mean over the pixels of A of how far each lies outside the range
# of B's 3 x 3 neighbourhood (0..1). An edge that the two rasters place a pixel apart costs
# nothing; a wrong amount costs what it is wrong by.
plane_edge_excess() {
  local a="$1" b="$2" t above below
  t="$(mktemp -d)"
  convert "$b" -morphology Dilate Square:1 "$t/hi.tif" && convert "$b" -morphology Erode Square:1 "$t/lo.tif" \
    && above="$(convert "$a" "$t/hi.tif" -compose Minus_Src -composite -format '%[fx:mean]' info:)" \
    && below="$(convert "$a" "$t/lo.tif" -compose Minus_Dst -composite -format '%[fx:mean]' info:)"
  rm -rf "$t"
  awk -v a="$above" -v b="$below" 'BEGIN { if (a != "" && b != "") printf "%.6f\n", a + b }'
}

# plane_without IN OUT SCALE RECT...: IN with each rectangle "x0,y0,x1,y1" (points from the top
# left of the page, SCALE pixels a point) painted without ink; no rectangle copies IN.
plane_without() {
  local in="$1" out="$2" scale="$3" r
  shift 3
  local draws=()
  for r in "$@"; do
    draws+=(-draw "$(awk -v r="$r" -v s="$scale" 'BEGIN { split(r, v, ",")
      printf "rectangle %d,%d %d,%d", v[1] * s, v[2] * s, v[3] * s - 1, v[4] * s - 1 }')")
  done
  convert "$in" -fill white "${draws[@]}" "$out"
}

# compare_edge_tolerant DEV PDF DPI DIR LABEL OPTIONS [RECT...]: page 1 of PDF through
# `DEV separations` (with the words of OPTIONS) and tiffsep (its crop box) at DPI into DIR;
# every plane, with the page areas RECT ("x0,y0,x1,y1" in points from the top left) left out
# of both, must lie within 2/255 on average of tiffsep's 3 x 3 neighbourhood range. Prints
# "FAIL: LABEL: ..." and returns 1 at the first plane that does not.
compare_edge_tolerant() {
  local dev="$1" pdf="$2" dpi="$3" dir="$4" label="$5" options="$6" py=python3 scale
  shift 6
  local rects=("$@") opts plane ink ours theirs err
  read -r -a opts <<< "$options"
  [[ -x /usr/bin/python3 ]] && py=/usr/bin/python3
  mkdir -p "$dir/gs"
  "$dev" separations "$pdf" --page 1 --dpi "$dpi" "${opts[@]}" --out "$dir" > "$dir/report.json" \
    || { echo "FAIL: $label: separations failed" >&2; return 1; }
  gs -q -dNOPAUSE -dBATCH -dSAFER -dUseCropBox -sDEVICE=tiffsep -dOverprint=/simulate \
    -r"$dpi" -sOutputFile="$dir/gs/p%d.tif" "$pdf" 2> /dev/null \
    || { echo "FAIL: $label: Ghostscript failed" >&2; return 1; }
  scale="$(awk -v d="$dpi" 'BEGIN { print d / 72 }')"
  while IFS=$'\t' read -r plane ink; do
    ours="$dir/page-1/$plane" theirs="$dir/gs/p1($ink).tif"
    [[ -f "$theirs" ]] || { echo "FAIL: $label: Ghostscript made no plane for $ink" >&2; return 1; }
    if (( ${#rects[@]} > 0 )); then
      plane_without "$ours" "$dir/ours.tif" "$scale" "${rects[@]}"
      plane_without "$theirs" "$dir/theirs.tif" "$scale" "${rects[@]}"
      ours="$dir/ours.tif" theirs="$dir/theirs.tif"
    fi
    err="$(plane_edge_excess "$ours" "$theirs")"
    if ! at_most "$err" 0.0078; then
      echo "FAIL: $label: $ink differs from tiffsep by '$err' (limit 2/255)" >&2
      return 1
    fi
  done < <("$py" -c "
import json, sys
for f in json.load(open(sys.argv[1]))['pages'][0]['colorants']: print(f['file'], f['name'], sep='\t')
" "$dir/report.json")
}
