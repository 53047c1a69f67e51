#!/usr/bin/env bash
# End-to-end test of the text_to_curves, fix_line_widths and flatten_pdf tools through
# `tunsel-dev tool`: what poppler, qpdf and Ghostscript see of their outputs, the argument and
# output rules of the block the three share (the input under another spelling or as a hard
# link refused, an existing output replaced through a temporary), and dry runs that create
# nothing.
. "$(dirname "$0")/test_prelude.sh"
dev="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
. "$here/tool_common.sh"
. "$here/tiffsep_compare.sh"

mkdir "$tmp/in" "$tmp/out"
PYTHONPATH="$here" "$py" - "$tmp/in" <<'PY'
import sys
from pdf_objects import stream, pdf
HELVETICA = b"/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
GOLD = (b"[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        b"/C1 [0.1 0.5 0 0.2] /N 1 >>]")
def page(path, content, resources=b"", size=b"[0 0 144 144]", extra=()):
    pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         b"<< /Type /Page /Parent 2 0 R /MediaBox %s /Contents 4 0 R /Resources << %s >> >>"
         % (size, resources),
         stream(b"", content)] + list(extra), sys.argv[1] + "/" + path)
page("text.pdf", b"0 0 0 1 k BT /F1 30 Tf 10 60 Td (Hello) Tj ET", HELVETICA)
page("plain.pdf", b"0 1 0 0 k 20 20 100 100 re f")
page("thin.pdf", b"0 0 0 1 K 0.1 w 10 10 m 130 10 l S 0 w 10 40 m 130 40 l S "
                 b"2 w 10 70 m 130 70 l S 0.1 w 10 100 m 130 100 l S")
# A letter page with process, spot and text: 1275 x 1650 pixels at 150 dpi.
page("spot.pdf", b"0.6 0.2 0 0 k 72 500 300 200 re f /Gold cs 0.8 scn 200 300 250 300 re f "
                 b"0 0 0 1 k BT /F1 40 Tf 100 100 Td (Flat) Tj ET",
     HELVETICA + b" /ColorSpace << /Gold 5 0 R >>", b"[0 0 612 792]", [GOLD])
PY

# same_plates A B DPI: Ghostscript's plates of both files agree, ink for ink.
same_plates() {
  tiffsep_available || return 0
  rm -rf "$tmp/ga" "$tmp/gb"
  tiffsep_render "$1" "$tmp/ga" "$3" && tiffsep_render "$2" "$tmp/gb" "$3" || fail "tiffsep of $1, $2"
  [[ "$(cd "$tmp/ga" && ls)" == "$(cd "$tmp/gb" && ls)" ]] || fail "other plates: $(ls "$tmp/ga") / $(ls "$tmp/gb")"
  local plate err
  for plate in "$tmp/ga"/*.tif; do
    err="$(plane_mae "$plate" "$tmp/gb/${plate##*/}")"
    at_most "$err" 0.01 || fail "$2: plate ${plate##*/} differs by '$err'"
  done
}

# --- Text to curves: no font, no text left, one outline per glyph shown; the plates as before.
ok text_to_curves "{\"path\": \"$tmp/in/text.pdf\", \"out\": \"$tmp/out/curves.pdf\"}"
expect_json "$tmp/r.json" "d['schema'] == 'tunsel.text-to-curves/1' and d['written'] and d['changed']"
expect_json "$tmp/r.json" "sum(p['glyphs_outlined'] for p in d['pages']) == 5 and 'dpi' not in d and 'min_width_pt' not in d"
[[ "$(pdffonts "$tmp/out/curves.pdf" | tail -n +3)" == "" ]] || fail "pdffonts: $(pdffonts "$tmp/out/curves.pdf")"
[[ "$(pdftotext "$tmp/out/curves.pdf" - | tr -d '[:space:]\f')" == "" ]] || fail "pdftotext finds text"
same_plates "$tmp/in/text.pdf" "$tmp/out/curves.pdf" 72
ok text_to_curves "{\"path\": \"$tmp/in/plain.pdf\", \"out\": \"$tmp/out/copy.pdf\"}"
expect_json "$tmp/r.json" "d['written'] and not d['changed']"
cmp -s "$tmp/in/plain.pdf" "$tmp/out/copy.pdf" || fail "a file without text is not a byte copy"

# --- Line widths: three of four strokes widened; every stroke drawn at 0.25 pt or more.
ok fix_line_widths "{\"path\": \"$tmp/in/thin.pdf\", \"out\": \"$tmp/out/wide.pdf\"}"
expect_json "$tmp/r.json" "d['schema'] == 'tunsel.fix-line-widths/1' and d['min_width_pt'] == 0.25 and 'dpi' not in d"
expect_json "$tmp/r.json" "sum(p['strokes_widened'] for p in d['pages']) == 3"
"$dev" pdf-edit content "$tmp/out/wide.pdf" --page 1 | "$py" -c "
import json, sys
ops = json.load(sys.stdin)['content'].split()
width, stack, strokes = 1.0, [], 0
for i, op in enumerate(ops):
    if op == 'q': stack.append(width)
    elif op == 'Q': width = stack.pop()
    elif op == 'w': width = float(ops[i - 1])
    elif op in ('S', 's', 'B', 'b', 'B*', 'b*'):
        strokes += 1
        assert width >= 0.25, (strokes, width)
assert strokes == 4, strokes
" || fail "a stroke is drawn thinner than 0.25 pt"
refused fix_line_widths "{\"path\": \"$tmp/in/thin.pdf\", \"min_width_pt\": 0, \"dry_run\": true}" \
  invalid-option 'min_width_pt must be finite and greater than zero.' -
refused fix_line_widths "{\"path\": \"$tmp/in/none.pdf\", \"min_width_pt\": 0, \"dry_run\": true}" \
  file-not-found "$tmp/in/none.pdf: the file does not exist" -

# --- Flatten at 150 dpi: images of 150 ppi in DeviceN (a spot is on the page), no fonts, the
# same plates.
ok flatten_pdf "{\"path\": \"$tmp/in/spot.pdf\", \"out\": \"$tmp/out/flat.pdf\", \"dpi\": 150}"
expect_json "$tmp/r.json" "d['schema'] == 'tunsel.flatten-pdf/1' and d['dpi'] == 150.0 and 'min_width_pt' not in d"
pdfimages -list "$tmp/out/flat.pdf" | awk 'NR > 2 { print $6, $13, $14 }' | sort -u > "$tmp/images.txt"
[[ "$(cat "$tmp/images.txt")" == "devn 150 150" ]] || fail "pdfimages: $(pdfimages -list "$tmp/out/flat.pdf")"
[[ "$(pdffonts "$tmp/out/flat.pdf" | tail -n +3)" == "" ]] || fail "fonts left after flattening"
same_plates "$tmp/in/spot.pdf" "$tmp/out/flat.pdf" 150
ok flatten_pdf "{\"path\": \"$tmp/in/plain.pdf\", \"out\": \"$tmp/out/flat-cmyk.pdf\", \"dpi\": 150}"
[[ "$(pdfimages -list "$tmp/out/flat-cmyk.pdf" | awk 'NR > 2 { print $6 }' | sort -u)" == cmyk ]] \
  || fail "a process page is not flattened to DeviceCMYK"
refused flatten_pdf "{\"path\": \"$tmp/in/spot.pdf\", \"dry_run\": true, \"max_pixels\": 0}" \
  invalid-option 'DPI and max_pixels must be finite positive values.' -
no_temporaries "$tmp/out"

# --- Arguments: the common ones are type-checked by every tool, even where unused.
refused text_to_curves "{\"path\": \"$tmp/in/text.pdf\", \"dry_run\": true, \"dpi\": \"x\"}" \
  invalid-option 'the argument `dpi` must be a number' -
call text_to_curves "{\"path\": \"$tmp/in/text.pdf\", \"dry_run\": true, \"min_width_pt\": \"x\"}"
[[ "$(cat "$tmp/is-error")" == false ]] || fail "text_to_curves read min_width_pt"
for pages in '[1.5]' '[-1]' '"1,2"'; do
  refused text_to_curves "{\"path\": \"$tmp/in/text.pdf\", \"dry_run\": true, \"pages\": $pages}" \
    invalid-option 'the argument `pages` must be a list of page numbers from 1' -
done
refused text_to_curves "{\"path\": \"$tmp/in/text.pdf\", \"dry_run\": true, \"pages\": [0]}" \
  page-range 'Page numbers must be from 1 through 1.' -
refused flatten_pdf "{\"path\": \"$tmp/in/spot.pdf\", \"dry_run\": true, \"max_pixels\": -1}" \
  invalid-option 'the argument `max_pixels` must be a positive integer' -

# --- Output rules, for each tool: out or a dry run, never the input, a dry run creates nothing.
ln "$tmp/in/thin.pdf" "$tmp/out/hard.pdf"
before="$(listing "$tmp/out")"
for tool in text_to_curves fix_line_widths flatten_pdf; do
  refused "$tool" "{\"path\": \"$tmp/in/none.pdf\"}" invalid-option \
    'Give --out <file.pdf>, or use --dry-run.' -
  for same in "$tmp/in/./thin.pdf" "$tmp/out/hard.pdf"; do
    refused "$tool" "{\"path\": \"$tmp/in/thin.pdf\", \"out\": \"$same\", \"dry_run\": true}" \
      invalid-option 'The output file must differ from the input file.' -
  done
  ok "$tool" "{\"path\": \"$tmp/in/thin.pdf\", \"out\": \"$tmp/out/dry.pdf\", \"dry_run\": true, \"dpi\": 36}"
  expect_json "$tmp/r.json" "d['dry_run'] and not d['written'] and d['out'] is None"
done
[[ "$(listing "$tmp/out")" == "$before" ]] || fail "a dry run or a refusal created files: $(listing "$tmp/out")"
cmp -s "$tmp/in/thin.pdf" "$tmp/out/hard.pdf" || fail "the hard link of the input changed"
# An existing output is replaced, a link at it replaced rather than written through.
echo old > "$tmp/out/old.pdf"
echo victim > "$tmp/victim.txt"
ln -s "$tmp/victim.txt" "$tmp/out/link.pdf"
for target in old link; do
  ok fix_line_widths "{\"path\": \"$tmp/in/thin.pdf\", \"out\": \"$tmp/out/$target.pdf\"}"
  same_pdf "$tmp/out/wide.pdf" "$tmp/out/$target.pdf"
done
[[ "$(cat "$tmp/victim.txt")" == victim && ! -L "$tmp/out/link.pdf" ]] || fail "written through a link"
no_temporaries "$tmp/out"
echo OK
