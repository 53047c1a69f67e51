#!/usr/bin/env bash
# End-to-end test of the add_bleed tool through `tunsel-dev tool`: the output as the input
# followed by an update with the grown boxes, Ghostscript's plates of the bleed, and the
# strictest output rule: a missing out, the input (also as a hard link), and anything at `out`
# (a file, a folder, a dangling link) refused, a dry run creating nothing, no temporary left.
. "$(dirname "$0")/test_prelude.sh"
dev="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
. "$here/tool_common.sh"

mkdir "$tmp/in" "$tmp/out"
"$py" "$here/bleed_fixtures.py" "$tmp/in"
in="$tmp/in/art.pdf"

# --- 3 mm on a 204 x 136 pt page: the input kept as the prefix, the boxes grown by 8.504 pt.
ok add_bleed "{\"path\": \"$in\", \"out\": \"$tmp/out/bled.pdf\", \"mm\": 3}"
expect_json "$tmp/r.json" "d['schema'] == 'tunsel.bleed/1' and d['written'] and d['out'] == '$tmp/out/bled.pdf' and d['changed']"
cmp -n "$(stat -c %s "$in")" "$in" "$tmp/out/bled.pdf" || fail "the input is not the prefix"
qpdf --check "$tmp/out/bled.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
pdfinfo -box "$tmp/out/bled.pdf" | "$py" -c "
import re, sys
boxes = {m[0]: [float(v) for v in m[1:]] for m in re.findall(r'(\w+Box): +(\S+) +(\S+) +(\S+) +(\S+)', sys.stdin.read())}
trim, bleed = boxes['TrimBox'], boxes['BleedBox']
d = 3 / 25.4 * 72
want = [trim[0] - d, trim[1] - d, trim[2] + d, trim[3] + d]
assert all(abs(a - b) < 0.006 for a, b in zip(bleed, want)), (bleed, want)
for name in ('MediaBox', 'CropBox'):
    box = boxes[name]
    assert box[0] <= bleed[0] + 0.005 and box[1] <= bleed[1] + 0.005 and box[2] >= bleed[2] - 0.005 and box[3] >= bleed[3] - 0.005, (name, box, bleed)
" || fail "boxes: $(pdfinfo -box "$tmp/out/bled.pdf")"
# The cyan of the gradient's left end continues into the left bleed, the spot stripe into the
# bottom bleed (72 dpi: the bleed is 8.5 pixels; the stripe lies at 60..90 pt of the trim).
if command -v gs > /dev/null; then
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -dUseBleedBox -r72 -sOutputFile="$tmp/p.tif" \
    "$tmp/out/bled.pdf"
  ink() { convert "$1" -crop "$2" +repage -format '%[fx:1-mean]' info:; }
  cyan="$(ink "$tmp/p(Cyan).tif" 6x60+1+40)"
  spot="$(ink "$tmp/p(PANTONE 185 C).tif" 20x6+74+146)"
  awk -v c="$cyan" -v s="$spot" 'BEGIN { exit !(c > 0.8 && s > 0.8) }' \
    || fail "the bleed does not continue the art: cyan $cyan, spot $spot"
fi

# --- A rerun is refused and leaves the file as it was; so is a folder or a dangling link.
sum="$(sha256sum < "$tmp/out/bled.pdf")"
refused add_bleed "{\"path\": \"$in\", \"out\": \"$tmp/out/bled.pdf\"}" output-exists \
  'The output file already exists. Choose a new path.' -
[[ "$(sha256sum < "$tmp/out/bled.pdf")" == "$sum" ]] || fail "a refused rerun changed the file"
mkdir "$tmp/out/folder.pdf"
ln -s "$tmp/none" "$tmp/out/dangling.pdf"
for taken in folder dangling; do
  refused add_bleed "{\"path\": \"$in\", \"out\": \"$tmp/out/$taken.pdf\"}" output-exists \
    'The output file already exists. Choose a new path.' -
done
[[ ! -e "$tmp/none" ]] || fail "written through a dangling link"

# --- Refusals before the input is read, and the dry run.
refused add_bleed "{\"path\": \"$tmp/in/none.pdf\"}" out-required \
  'Give --out for the new PDF, or use --dry-run.' -
ln "$in" "$tmp/out/hard.pdf"
for same in "$in" "$tmp/in/./art.pdf" "$tmp/out/hard.pdf"; do
  for dry in false true; do
    refused add_bleed "{\"path\": \"$in\", \"out\": \"$same\", \"dry_run\": $dry}" same-file \
      'The output must be a new file, different from the input.' -
  done
done
refused add_bleed "{\"path\": \"$in\", \"dry_run\": true, \"method\": \"Mirror\"}" invalid-option \
  'method must be auto, fill or mirror.' -
refused add_bleed "{\"path\": \"$in\", \"dry_run\": true, \"method\": 2}" invalid-option \
  'the argument `method` must be a string' -
refused add_bleed "{\"path\": \"$in\", \"dry_run\": true, \"mm\": \"x\", \"method\": \"wrong\"}" \
  invalid-option 'the argument `mm` must be a number' -
refused add_bleed "{\"path\": \"$in\", \"dry_run\": true, \"mm\": 0}" invalid-option \
  'mm must be a finite number above zero.' -
before="$(listing "$tmp/out")"
ok add_bleed "{\"path\": \"$in\", \"out\": \"$tmp/out/dry.pdf\", \"dry_run\": true}"
expect_json "$tmp/r.json" "d['dry_run'] and not d['written'] and d['out'] == '$tmp/out/dry.pdf' and d['changed']"
ok add_bleed "{\"path\": \"$in\", \"out\": \"$tmp/out/bled.pdf\", \"dry_run\": true}"
[[ "$(listing "$tmp/out")" == "$before" ]] || fail "a dry run created files: $(listing "$tmp/out")"
# An output without a folder part is written in the current folder.
(cd "$tmp/out" && "$dev" tool add_bleed "{\"path\": \"$in\", \"out\": \"here.pdf\"}" > /dev/null)
[[ -f "$tmp/out/here.pdf" ]] || fail "no here.pdf in the current folder"
no_temporaries "$tmp/out"
echo OK
