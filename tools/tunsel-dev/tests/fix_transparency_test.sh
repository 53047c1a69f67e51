#!/usr/bin/env bash
# End-to-end test of `tunsel-dev check-transparency` and `fix transparency`: the report of an
# RGB soft-masked image on white, form groups, the fix as an incremental update that qpdf
# accepts, pre-blending (with and without a profile) and its output printing as before, the
# unchanged output of a fix that changes nothing, and encrypted and repaired inputs.
. "$(dirname "$0")/test_prelude.sh"

cat > "$tmp/pdf.py" <<'PY'
from pdf_objects import stream, pdf
def image(space, samples, alpha, w=4, h=4):
    d = (b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
         b"/ColorSpace %s /SMask 7 0 R" % (w, h, space))
    a = (b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
         b"/ColorSpace /DeviceGray" % (w, h))
    return [stream(d, samples), stream(a, alpha)]
# One 200 x 200 page: catalog 1, pages 2, page 3, content 4, image 6 with soft mask 7, form 8.
def page(path, content, img, entries=b"", form=None):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
            b"/Resources << /XObject << /Im1 6 0 R /Fm1 8 0 R >> /ExtGState << /Half << /ca 0.5 >> "
            b"/Mask << /SMask << /S /Luminosity /G 9 0 R >> >> >> >> %s >>" % entries,
            stream(b"", content), b"null"] + img
    objs.append(form or stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10]", b""))
    objs.append(stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                       b"/Group << /S /Transparency /CS /DeviceRGB >>", b"1 g 0 0 200 200 re f"))
    pdf(objs, path)
RGB = bytes([255, 0, 0] * 16)
CMYK = bytes([0, 200, 0, 0] * 8 + [200, 0, 0, 0] * 8)
DRAW = b"q 100 0 0 100 50 50 cm /Im1 Do Q"
PY
make_pdf() { PYTHONPATH="$tmp:$here" "$py" -c "from pdf import *; import sys; $2" "$1"; }

# --- An RGB image with a soft mask on white, on a page without Group.
make_pdf "$tmp/rgb.pdf" 'page(sys.argv[1], DRAW, image(b"/DeviceRGB", RGB, bytes([128] * 16)))'
(cd "$tmp" && "$dev" check-transparency rgb.pdf > check.json) || fail "check-transparency failed"
expect_json "$tmp/check.json" "d['schema'] == 'tunsel.transparency/1' and d['file'] == 'rgb.pdf' and d['at_risk']"
expect_json "$tmp/check.json" "d['form_groups'] == [] and len(d['pages']) == 1"
expect_json "$tmp/check.json" "d['pages'][0]['blending_space'] == 'not-set' and d['pages'][0]['at_risk']"
expect_json "$tmp/check.json" "d['pages'][0]['images'] == [{'object': '6 0 R', 'color': 'RGB', 'soft_mask': True, 'opacity': 1.0, 'blend_mode': 'Normal', 'solid_background': True, 'placements': 1}]"
expect_json "$tmp/check.json" "[f['code'] for f in d['findings']] == ['transparent-image-on-solid-background']"
expect_json "$tmp/check.json" "[s['argv'] for s in d['next_steps']] == [['tunsel', 'fix-transparency', 'rgb.pdf', '--out', 'rgb-fixed.pdf'], ['tunsel', 'fix-transparency', 'rgb.pdf', '--out', 'rgb-fixed.pdf', '--preblend']]"
expect_json "$tmp/check.json" "d['next_steps'][1]['description'].endswith('add --cmyk-profile <file.icc> to the command.')"

# --- A form group in RGB is a risk; the soft mask's group (object 9) is not listed.
make_pdf "$tmp/form.pdf" 'page(sys.argv[1], b"q /Mask gs /Fm1 Do Q", image(b"/DeviceRGB", RGB, bytes([255] * 16)), form=stream(b"/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB >>", b"0 0 1 0 k 0 0 10 10 re f"))'
"$dev" check-transparency "$tmp/form.pdf" > "$tmp/form.json" || fail "check of the form page"
expect_json "$tmp/form.json" "d['at_risk'] and d['form_groups'] == [{'object': '8 0 R', 'blending_space': 'rgb', 'blending_space_name': 'RGB'}]"
expect_json "$tmp/form.json" "[f['severity'] for f in d['findings'] if f['code'] == 'form-blending-space'] == ['risk']"

# --- The fix: an incremental update behind the unchanged input.
"$dev" fix transparency "$tmp/rgb.pdf" "$tmp/rgb-fixed.pdf" > "$tmp/fix.json" || fail "fix failed"
cmp -n "$(stat -c %s "$tmp/rgb.pdf")" "$tmp/rgb.pdf" "$tmp/rgb-fixed.pdf" || fail "the input is not the output's prefix"
tail -c +"$(( $(stat -c %s "$tmp/rgb.pdf") + 1 ))" "$tmp/rgb-fixed.pdf" | grep -aq "/Prev" || fail "the update has no /Prev"
qpdf --check "$tmp/rgb-fixed.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
qpdf --show-object=3 "$tmp/rgb-fixed.pdf" | grep -q "/CS /DeviceCMYK" || fail "page 1 has no CMYK group"
expect_json "$tmp/fix.json" "d['schema'] == 'tunsel.fix-transparency/1' and d['written'] and d['changed'] and d['at_risk_before'] and d['at_risk_after'] is False"
expect_json "$tmp/fix.json" "d['changes'] == [{'code': 'page-blending-space-added', 'page': 1, 'message': 'added a CMYK blending space (the page had none)'}]"

# Pre-blending an RGB image needs a profile (or an output intent).
"$dev" fix transparency "$tmp/rgb.pdf" "$tmp/rgb-pre.pdf" --preblend --keep-blending-space > "$tmp/pre.json" \
  || fail "pre-blend without a profile"
expect_json "$tmp/pre.json" "[s['code'] for s in d['skipped']] == ['needs-cmyk-profile'] and not d['changed'] and d['at_risk_after'] is None"
cmp -s "$tmp/rgb.pdf" "$tmp/rgb-pre.pdf" || fail "a fix that changed nothing wrote other bytes"
"$dev" fix transparency "$tmp/rgb.pdf" "$tmp/keep.pdf" --keep-blending-space > /dev/null || fail "keep"
cmp -s "$tmp/rgb.pdf" "$tmp/keep.pdf" || fail "--keep-blending-space alone changed the bytes"
"$dev" fix transparency "$tmp/rgb.pdf" --dry-run > "$tmp/dry.json" || fail "dry run"
expect_json "$tmp/dry.json" "d['dry_run'] and not d['written'] and d['out'] is None and d['changed']"

# --- A CMYK image on C 20 % K 50 %, its mask 0 or 255: pre-blended with a hard mask, and the
# page prints as before.
make_pdf "$tmp/cmyk.pdf" 'page(sys.argv[1], b"0.2 0 0 0.5 k 0 0 200 200 re f " + DRAW, image(b"/DeviceCMYK", CMYK, bytes([0, 255] * 8)))'
"$dev" fix transparency "$tmp/cmyk.pdf" "$tmp/cmyk-fixed.pdf" --preblend --keep-blending-space > "$tmp/cmyk.json" \
  || fail "pre-blend of the CMYK image"
expect_json "$tmp/cmyk.json" "d['changes'] == [{'code': 'image-preblended', 'page': 1, 'object': '6 0 R', 'message': 'image 6 0 R (CMYK) pre-blended on the solid background C/M/Y/K 20/0/0/50%; soft mask removed, hard mask added'}]"
expect_json "$tmp/cmyk.json" "d['at_risk_before'] and d['at_risk_after'] is False"
qpdf --check "$tmp/cmyk-fixed.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
qpdf --show-object=6 "$tmp/cmyk-fixed.pdf" | grep -q "/Mask" || fail "no hard mask"
! qpdf --show-object=6 "$tmp/cmyk-fixed.pdf" | grep -q "/SMask" || fail "the soft mask is still there"
for f in cmyk cmyk-fixed; do
  mkdir -p "$tmp/gs-$f"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -dOverprint=/simulate -r72 \
    -sOutputFile="$tmp/gs-$f/p%d.tif" "$tmp/$f.pdf" || fail "Ghostscript failed on $f"
done
for ink in Cyan Magenta Yellow Black; do
  cmp -s "$tmp/gs-cmyk/p1($ink).tif" "$tmp/gs-cmyk-fixed/p1($ink).tif" \
    || [[ "$(compare -metric AE "$tmp/gs-cmyk/p1($ink).tif" "$tmp/gs-cmyk-fixed/p1($ink).tif" null: 2>&1 | cut -d' ' -f1)" -le 40 ]] \
    || fail "the pre-blended page does not print as before ($ink)"
done

# --- Errors: an encrypted file, a file that opens only by repair, a profile of the wrong kind.
qpdf --encrypt user owner 256 -- "$tmp/rgb.pdf" "$tmp/locked.pdf"
expect_error encrypted "the PDF file is encrypted" "$dev" check-transparency "$tmp/locked.pdf"
expect_error encrypted "the PDF file is encrypted" "$dev" fix transparency "$tmp/locked.pdf" "$tmp/x.pdf"
"$py" - "$tmp/rgb.pdf" "$tmp/repair.pdf" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
at = data.rindex(b"startxref") + 10
open(sys.argv[2], "wb").write(data[:at] + b"12" + data[data.index(b"\n", at):])
PY
"$dev" check-transparency "$tmp/repair.pdf" > "$tmp/repair.json" || fail "a repaired file cannot be checked"
expect_json "$tmp/repair.json" "d['at_risk']"
expect_error write-failed "" "$dev" fix transparency "$tmp/repair.pdf" "$tmp/x.pdf"
expect_json "$tmp/err.json" "d['error']['message'].startswith('cannot write the fixed PDF file: ')"
[[ ! -e "$tmp/x.pdf" ]] || fail "a failed fix wrote its output"
expect_error invalid-profile "" "$dev" check-transparency "$tmp/rgb.pdf" --cmyk-profile "$tmp/rgb.pdf"
expect_error invalid-option "" "$dev" check-transparency "$tmp/rgb.pdf" --sample-dpi 0
echo "OK"
