#!/usr/bin/env bash
# End-to-end test of `tunsel-dev separations` on the flat-colour fixtures (process inks, two
# spots, overprint): every file opens in tiffinfo and ImageMagick, every plane agrees with
# Ghostscript's tiffsep device at 150 dpi within 2/255 on average, the ink coverage agrees
# with Ghostscript's ink_cov device within 0.5 percentage points, PackBits and BigTIFF keep
# the pixels, and errors leave no file behind.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/sep"

# A report as lines: "file<TAB>name<TAB>kind" per file, then "mean<TAB>k<TAB>value" per ink.
report_lines() {
  "$py" -c "
import json, sys
d = json.load(open(sys.argv[1]))
page = d['pages'][0]
for f in page['colorants']: print('file', f['file'], f['name'], f['kind'], sep='\t')
for k, c in enumerate(page['coverage']): print('mean', k, c['mean'] * 100, sep='\t')
" "$1"
}

# Ink amount of a file on ImageMagick's scale: both our WhiteIsZero planes and Ghostscript's
# MinIsBlack planes read as 1 − ink, so the mean absolute error compares ink with ink.
mae() { { compare -metric MAE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p'; }
within() { awk -v a="$1" -v b="$2" 'BEGIN { d = a < 0 ? -a : a; exit !(d <= b) }'; }
differ() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }

for name in cmyk-flat spot-flat overprint-flat; do
  pdf="$fixtures/$name.pdf"
  out="$tmp/$name"
  "$dev" separations "$pdf" --page 1 --dpi 150 --out "$out" > "$tmp/$name.json" \
    || fail "$name: separations failed"
  folder="$out/page-1"
  report_lines "$tmp/$name.json" > "$tmp/$name.tsv"
  files="$(awk -F'\t' '$1 == "file" { print $2 }' "$tmp/$name.tsv" | tr '\n' ' ')"
  expected="$(cd "$folder" && ls | sort | tr '\n' ' ')"
  listed="$(echo $files composite.tif manifest.json | tr ' ' '\n' | sort | tr '\n' ' ')"
  [[ "$expected" == "$listed" ]] || fail "$name: folder holds '$expected', report lists '$listed'"
  for f in $files composite.tif; do
    tiffinfo "$folder/$f" > "$tmp/info" 2>&1 || fail "$name: tiffinfo cannot read $f"
    ! grep -qi "error\|warning" "$tmp/info" || fail "$name: tiffinfo complains about $f"
    identify "$folder/$f" > /dev/null 2>&1 || fail "$name: ImageMagick cannot read $f"
  done
  grep -q "Photometric Interpretation: separated" < <(tiffinfo "$folder/composite.tif") \
    || fail "$name: composite is not CMYK"

  if ! command -v gs > /dev/null; then
    echo "SKIP: Ghostscript is not installed; planes not compared" >&2
    continue
  fi
  gsdir="$tmp/gs-$name"
  mkdir -p "$gsdir"
  gs -q -dNOPAUSE -dBATCH -sDEVICE=tiffsep -r150 -sOutputFile="$gsdir/p%d.tif" "$pdf"
  while IFS=$'\t' read -r _ file ink _; do
    [[ -f "$gsdir/p1($ink).tif" ]] || fail "$name: Ghostscript made no plane for $ink"
    err="$(mae "$folder/$file" "$gsdir/p1($ink).tif")"
    within "$err" 0.0078431 \
      || fail "$name: $ink differs from tiffsep by $err on average (more than 2/255)"
  done < <(grep '^file' "$tmp/$name.tsv")

  # ink_cov counts the process inks after folding spots into their CMYK equivalents, with
  # overprint simulated as the separations are: compare it with the composite file's means,
  # and on a page without spots also with the per-ink coverage of the report.
  read -r -a gscov < <(gs -q -dNOPAUSE -dBATCH -sDEVICE=ink_cov -dOverprint=/simulate -r150 \
                         -o - "$pdf") || true
  read -r -a ours < <(convert "$folder/composite.tif" -separate -format "%[fx:mean*100] " info:) || true
  spots="$(awk -F'\t' '$1 == "file" && $4 == "spot"' "$tmp/$name.tsv" | wc -l)"
  for k in 0 1 2 3; do
    within "$(differ "${gscov[$k]}" "${ours[$k]}")" 0.5 \
      || fail "$name: composite channel $k mean ${ours[$k]} % vs ink_cov ${gscov[$k]} %"
    if [[ "$spots" == 0 ]]; then
      mean="$(awk -F'\t' -v k="$k" '$1 == "mean" && $2 == k { print $3 }' "$tmp/$name.tsv")"
      within "$(differ "${gscov[$k]}" "$mean")" 0.5 \
        || fail "$name: coverage of ink $k is $mean % vs ink_cov ${gscov[$k]} %"
    fi
  done
done

# PackBits and BigTIFF keep the pixels; BigTIFF starts "II" 43.
"$dev" separations "$fixtures/spot-flat.pdf" --page 1 --dpi 150 --out "$tmp/packed" --packbits \
  --bigtiff > /dev/null || fail "packbits/bigtiff run failed"
for f in Cyan.tif spot-1.tif composite.tif; do
  tiffinfo "$tmp/packed/page-1/$f" 2>/dev/null | grep -q "PackBits" || fail "$f is not PackBits"
  [[ "$(head -c 4 "$tmp/packed/page-1/$f" | od -An -tx1 | tr -d ' \n')" == "49492b00" ]] \
    || fail "$f is not BigTIFF"
  [[ "$(mae "$tmp/packed/page-1/$f" "$tmp/spot-flat/page-1/$f")" == "0" ]] \
    || fail "$f: PackBits BigTIFF pixels differ"
done

# Errors: a clear record, and nothing written.
expect_error() {  # code, args...
  local code="$1"; shift
  if "$dev" separations "$@" > /dev/null 2> "$tmp/err"; then fail "$* succeeded"; fi
  grep -q "\"code\": \"$code\"" "$tmp/err" || fail "$* did not fail with $code: $(cat "$tmp/err")"
}
expect_error file-not-found "$tmp/missing.pdf" --out "$tmp/e1"
expect_error page-range "$fixtures/cmyk-flat.pdf" --page 2 --out "$tmp/e2"
expect_error invalid-option "$fixtures/cmyk-flat.pdf" --page 1
expect_error invalid-option "$fixtures/cmyk-flat.pdf" --dpi 0 --out "$tmp/e3"
touch "$tmp/plain-file"
expect_error write-failed "$fixtures/cmyk-flat.pdf" --out "$tmp/plain-file"
mkdir -p "$tmp/same/page-1"
cp "$fixtures/cmyk-flat.pdf" "$tmp/same/page-1/Cyan.tif"
expect_error invalid-option "$tmp/same/page-1/Cyan.tif" --out "$tmp/same"
cmp -s "$tmp/same/page-1/Cyan.tif" "$fixtures/cmyk-flat.pdf" || fail "the input was overwritten"
for d in e1 e2 e3; do [[ ! -e "$tmp/$d" ]] || fail "a failed run created $d"; done

echo "separations: OK"
