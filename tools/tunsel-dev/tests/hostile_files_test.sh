#!/usr/bin/env bash
# End-to-end test of hostile and damaged files: a page too tall to export fails before a file
# exists, numbers past 32 bits are read as written (also from object streams), and
# command-line numbers are decimal only. The recording budget on ten million rectangles takes
# minutes: bench/record_budget_bench.sh.
. "$(dirname "$0")/test_prelude.sh"

# one_page FILE MEDIABOX CONTENT [FLATE]: a one-page file (one_page_pdf.py).
one_page() { python3 "$(dirname "$0")/one_page_pdf.py" "$@"; }

# 1. A 200 x 1215752192 pt page would write about 1.9 TB at 72 dpi: refused, nothing created.
one_page "$tmp/tall.pdf" "0 0 200 1215752192" "0 0 1 rg 0 0 100 100 re f"
if "$dev" separations "$tmp/tall.pdf" --page 1 --dpi 72 --out "$tmp/out" 2>"$tmp/err" >/dev/null
then fail "the tall page was exported"; fi
expect_json "$tmp/err" "d['error']['code'] == 'write-failed'"
grep -q "1945203507200 bytes" "$tmp/err" || fail "the refusal does not name the size"
[ ! -e "$tmp/out" ] || fail "the refused export created $(find "$tmp/out")"

# 2. Numbers past 32 bits are read as written, also inside an object stream: a page whose box
#    is past the page coordinate limit is listed with its error, never read as the 200 pt page
#    MuPDF's lexer makes of it.
one_page "$tmp/big.pdf" "0 0 200 2147483000" ""
"$dev" pages "$tmp/big.pdf" >"$tmp/pages.json" || fail "pages failed on a large page"
# The reader keeps reals in single precision, and pages prints them so.
expect_json "$tmp/pages.json" 'd["pages"][0]["media_box"] == [0, 0, 200, 2147483008]'
one_page "$tmp/wrap.pdf" "0 0 200 4294967496" ""
qpdf --object-streams=generate "$tmp/wrap.pdf" "$tmp/wrap-objstm.pdf"
grep -aq "/ObjStm" "$tmp/wrap-objstm.pdf" || fail "qpdf wrote no object stream"
for f in wrap wrap-objstm; do
  "$dev" pages "$tmp/$f.pdf" >"$tmp/pages.json" || fail "$f: pages refused the file"
  expect_json "$tmp/pages.json" "d['pages'][0]['media_box'] is None and d['pages'][0]['error']['code'] == 'invalid-page-box'"
done

# 3. Numbers on the command line are decimal and the whole argument.
one_page "$tmp/small.pdf" "0 0 20 20" ""
for dpi in 0x10 " 16" "16x" "inf" "1e999"; do
  if "$dev" separations "$tmp/small.pdf" --page 1 --dpi "$dpi" --out "$tmp/o" >/dev/null \
      2>"$tmp/err"; then fail "--dpi '$dpi' was accepted"; fi
  expect_json "$tmp/err" "d['error']['code'] == 'invalid-option'"
done
"$dev" separations "$tmp/small.pdf" --page 1 --dpi 1e2 --out "$tmp/o" >"$tmp/sep.json" \
  || fail "--dpi 1e2 refused"
expect_json "$tmp/sep.json" 'd["pages"][0]["width_px"] == 28'
echo "hostile files: ok"
