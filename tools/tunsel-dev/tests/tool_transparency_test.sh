#!/usr/bin/env bash
# End-to-end test of the check_transparency and fix_transparency tools through
# `tunsel-dev tool`: the findings and next steps of an RGB page group over a soft-masked image,
# the fix as an incremental update, the dry run, and the output rules (the input under another
# spelling or as a hard link refused, an existing file or link at `out` replaced, never written
# through, and no temporary left).
. "$(dirname "$0")/test_prelude.sh"
dev="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
. "$here/tool_common.sh"

mkdir "$tmp/in" "$tmp/out"
# One 200 x 200 page: catalog 1, pages 2, page 3, content 4, image 6 with its soft mask 7, on a
# solid yellow; with GROUP the page's group blends in RGB.
PYTHONPATH="$here" "$py" - "$tmp/in" <<'PY'
import sys
from pdf_objects import stream, pdf
def page(path, group):
    img = (b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 "
           b"/ColorSpace /DeviceRGB /SMask 7 0 R")
    mask = b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray"
    pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
         b"/Resources << /XObject << /Im1 6 0 R >> >> %s >>" % group,
         stream(b"", b"0 0 1 0 k 0 0 200 200 re f q 100 0 0 100 50 50 cm /Im1 Do Q"),
         b"null", stream(img, bytes([255, 0, 0] * 16)), stream(mask, bytes([128] * 16))], path)
page(sys.argv[1] + "/rgb.pdf", b"/Group << /S /Transparency /CS /DeviceRGB >>")
page(sys.argv[1] + "/plain.pdf", b"")
PY
in="$tmp/in/rgb.pdf"
profile="${TUNSEL_ICC_DIR:-/usr/share/color/icc}/ghostscript/default_cmyk.icc"  # installed by scripts/setup.sh

# --- The check: one risk, naming the image; the two next steps as argv arrays.
ok check_transparency "{\"path\": \"$in\"}"
expect_json "$tmp/r.json" "d['schema'] == 'tunsel.transparency/1' and d['at_risk'] and d['page_count'] == 1"
expect_json "$tmp/r.json" "[(f['code'], f.get('object')) for f in d['findings'] if f['severity'] == 'risk'] == [('transparent-image-on-solid-background', '6 0 R')]"
expect_json "$tmp/r.json" "[s['argv'] for s in d['next_steps']] == [['tunsel', 'fix-transparency', '$in', '--out', '$tmp/in/rgb-fixed.pdf'], ['tunsel', 'fix-transparency', '$in', '--out', '$tmp/in/rgb-fixed.pdf', '--preblend']]"
expect_json "$tmp/r.json" "'RGB images need a CMYK profile' in d['next_steps'][1]['description']"
if [[ -f "$profile" ]]; then
  ok check_transparency "{\"path\": \"$in\", \"cmyk_profile\": \"$profile\"}"
  expect_json "$tmp/r.json" "d['next_steps'][1]['argv'][-2:] == ['--cmyk-profile', '$profile']"
  expect_json "$tmp/r.json" "'RGB images' not in d['next_steps'][1]['description']"
fi
refused check_transparency "{\"path\": \"$in\", \"sample_dpi\": \"50\"}" invalid-option \
  'the argument `sample_dpi` must be a number'
refused check_transparency "{\"path\": \"$tmp/in/none.pdf\"}" file-not-found \
  "$tmp/in/none.pdf: the file does not exist"

# --- The fix: the input as the prefix of a clean file whose page group blends in CMYK.
ok fix_transparency "{\"path\": \"$in\", \"out\": \"$tmp/out/fixed.pdf\"}"
expect_json "$tmp/r.json" "d['written'] and d['out'] == '$tmp/out/fixed.pdf' and d['at_risk_before'] and d['at_risk_after'] is False"
expect_json "$tmp/r.json" "[c['code'] for c in d['changes']] == ['page-blending-space']"
cmp -n "$(stat -c %s "$in")" "$in" "$tmp/out/fixed.pdf" || fail "the input is not the output's prefix"
qpdf --check "$tmp/out/fixed.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
qpdf --json "$tmp/out/fixed.pdf" | "$py" -c "
import json, sys
d = json.load(sys.stdin)
objects = d['qpdf'][1] if 'qpdf' in d else d['objects']
page = next(v['value'] for k, v in objects.items() if isinstance(v, dict) and isinstance(v.get('value'), dict) and v['value'].get('/Type') == '/Page')
assert page['/Group']['/CS'] == '/DeviceCMYK', page
" || fail "qpdf --json: the page group does not blend in CMYK"
ok fix_transparency "{\"path\": \"$tmp/in/plain.pdf\", \"out\": \"$tmp/out/plain.pdf\"}"
expect_json "$tmp/r.json" "[c['code'] for c in d['changes']] == ['page-blending-space-added']"
no_temporaries "$tmp/out"

# --- A dry run creates nothing, also with an `out` in a folder that does not exist.
before="$(listing "$tmp/out")"
ok fix_transparency "{\"path\": \"$in\", \"out\": \"$tmp/out/dry.pdf\", \"dry_run\": true}"
expect_json "$tmp/r.json" "d['dry_run'] and not d['written'] and d['out'] is None and d['changed'] and d['at_risk_after'] is False"
ok fix_transparency "{\"path\": \"$in\", \"out\": \"$tmp/out/new/dry.pdf\", \"dry_run\": true}"
[[ "$(listing "$tmp/out")" == "$before" ]] || fail "a dry run created files: $(listing "$tmp/out")"

# --- Output rules: the missing output comes before the missing input; the input refused under
# another spelling and as a hard link, also in a dry run.
refused fix_transparency "{\"path\": \"$tmp/in/none.pdf\"}" invalid-option \
  'give --out <file.pdf>, or use --dry-run' "for example --out $tmp/in/none-fixed.pdf"
ln "$in" "$tmp/out/hard.pdf"
for same in "$tmp/in/./rgb.pdf" "$tmp/in//rgb.pdf" "$tmp/out/hard.pdf"; do
  for dry in false true; do
    refused fix_transparency "{\"path\": \"$in\", \"out\": \"$same\", \"dry_run\": $dry}" invalid-option \
      'the output file must differ from the input file' "for example --out $tmp/in/rgb-fixed.pdf"
  done
done
cmp -s "$in" "$tmp/out/hard.pdf" || fail "the hard link of the input changed"
# An existing file is replaced; a link at `out` is replaced by the file, its target untouched.
echo old > "$tmp/out/old.pdf"
ok fix_transparency "{\"path\": \"$in\", \"out\": \"$tmp/out/old.pdf\"}"
same_pdf "$tmp/out/fixed.pdf" "$tmp/out/old.pdf"
echo victim > "$tmp/victim.txt"
ln -s "$tmp/victim.txt" "$tmp/out/link.pdf"
ok fix_transparency "{\"path\": \"$in\", \"out\": \"$tmp/out/link.pdf\"}"
[[ "$(cat "$tmp/victim.txt")" == victim ]] || fail "the fix wrote through a link at out"
[[ -f "$tmp/out/link.pdf" && ! -L "$tmp/out/link.pdf" ]] || fail "the link at out was not replaced"
refused fix_transparency "{\"path\": \"$in\", \"out\": \"$tmp/none/fixed.pdf\"}" write-failed \
  "$tmp/none/fixed.pdf: No such file or directory"
no_temporaries "$tmp/out"
echo OK
