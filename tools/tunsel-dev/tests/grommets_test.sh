#!/usr/bin/env bash
# End-to-end: tunsel-dev grommets writes the marked banner as one incremental update that other
# readers accept, renders it with marks only where planned, replaces its own earlier marks, and
# keeps the output rules (never the input, through a temporary file, no link followed).
source "$(dirname "$0")/grommet_common.sh"
"$py" "$here/grommets_fixtures.py" "$work" || { echo "FAIL fixtures"; exit 1; }
checker() { "$py" "$here/grommets_check.py" "$@"; }
size() { stat -c %s "$1"; }
eofs() { grep -c -a '%%EOF' "$1"; }
top='{"edges":["top"],"spacingMm":100,"insetMm":10}'

mark() {  # mark NAME IN OUT REQUEST [ARGS...]: the report in $work/out
  request "$4"
  run_ok "$1" grommets "$work/$2" "$work/request.json" --out "$work/$3" "${@:5}"
  cp "$work/out" "$work/$3.json"
}
renders() {  # renders NAME IN OUT [grey]: compared at the end, all in one run
  echo "$1 $work/$2 $work/$3 $work/$3.json ${4:-yellow}" >>"$work/renders"
}

# --- the banner: prefix, lengths, marks, other readers ---
mark banner banner.pdf banner-out.pdf "$top"
check prefix 0 "$(cmp -s -n "$(size "$work/banner.pdf")" "$work/banner.pdf" "$work/banner-out.pdf"; echo $?)"
check lengths "$(size "$work/banner.pdf") $(size "$work/banner-out.pdf")" \
  "$(value "$work/out" "'%d %d' % (d['base_length'], d['output_length'])")"
check tail "$(( $(size "$work/banner-out.pdf") - $(size "$work/banner.pdf") ))" "$(value "$work/out" "d['tail_length']")"
check marks "(10, 10) (103.333, 10) (196.667, 10) (290, 10)" \
  "$(value "$work/out" "' '.join('(%g, %g)' % tuple(m) for m in d['pages'][0]['marks_mm'])")"
check report-keys "schema tunsel_version file out dry_run written request pdf_version page_count mark_color size_match replaced_earlier_marks pages total_count warnings findings base_length tail_length output_length" \
  "$(value "$work/out" "' '.join(d.keys())")"
check written "$work/banner-out.pdf True False" "$(value "$work/out" "'%s %s %s' % (d['out'], d['written'], d['replaced_earlier_marks'])")"
qpdf_out=$(qpdf --check "$work/banner-out.pdf" 2>&1); qpdf_status=$?
check qpdf-status 0 "$qpdf_status"
if grep -qi warning <<<"$qpdf_out"; then fail "qpdf warns: $qpdf_out"; fi
pdfinfo -box "$work/banner.pdf" 2>/dev/null | grep -E '^(Pages|.*Box)' >"$work/info-in"
pdfinfo -box "$work/banner-out.pdf" 2>"$work/info-err" | grep -E '^(Pages|.*Box)' >"$work/info-out"
check pdfinfo-boxes "$(cat "$work/info-in")" "$(cat "$work/info-out")"
check pdfinfo-stderr "" "$(cat "$work/info-err")"
check mutool-stderr "" "$(mutool show "$work/banner-out.pdf" trailer 2>&1 >/dev/null)"
check one-more-eof "$(( $(eofs "$work/banner.pdf") + 1 ))" "$(eofs "$work/banner-out.pdf")"
check table-section "table prev=$(checker startxref "$work/banner.pdf")" "$(checker section "$work/banner-out.pdf")"

# The object-stream form of the banner gets a cross-reference stream of its own.
qpdf --object-streams=generate "$work/banner.pdf" "$work/objstm.pdf"
mark objstm objstm.pdf objstm-out.pdf "$top"
check stream-section "stream type=/XRef w=[1 5 2] filter=none prev=$(checker startxref "$work/objstm.pdf")" \
  "$(checker section "$work/objstm-out.pdf")"
check objstm-qpdf 0 "$(qpdf --check "$work/objstm-out.pdf" >/dev/null 2>&1; echo $?)"

# --- renders: changes only at the marks, yellow centres ---
for name in art rotated restores ctm open-q open-bt hex; do
  mark "$name" "$name.pdf" "$name-out.pdf" "$top"
  renders "$name" "$name.pdf" "$name-out.pdf"
done
check rotated-marks "(10, 10) (103.333, 10) (196.667, 10) (290, 10)" \
  "$(value "$work/rotated-out.pdf.json" "' '.join('(%g, %g)' % tuple(m) for m in d['pages'][0]['marks_mm'])")"
check hex-warning "content-not-checked[('pages', '1')]" \
  "$(value "$work/hex-out.pdf.json" "' '.join(w['code'] + str(sorted(w['values'].items())) for w in d['warnings'] if w['code'] == 'content-not-checked')")"
mark gray gray.pdf gray-out.pdf "$top"
renders gray gray.pdf gray-out.pdf grey
mark mirror two.pdf two-out.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10,"startMm":30,"pages":"mirrorEven"}'
renders mirror two.pdf two-out.pdf
check mirrored "False True" "$(value "$work/out" "' '.join(str(p['mirrored']) for p in d['pages'])")"

# --- marking the output again ---
mark again banner-out.pdf again.pdf "$top"
check same-bytes 0 "$(cmp -s "$work/banner-out.pdf" "$work/again.pdf"; echo $?)"
check replaced "True $(size "$work/banner.pdf")" "$(value "$work/out" "'%s %d' % (d['replaced_earlier_marks'], d['base_length'])")"
check marks-replaced-warning "marks-replaced" "$(value "$work/out" "' '.join(w['code'] for w in d['warnings'] if w['code'] == 'marks-replaced')")"
mark denser banner-out.pdf denser.pdf '{"edges":["top"],"spacingMm":50,"insetMm":10}'
check denser-prefix 0 "$(cmp -s -n "$(size "$work/banner.pdf")" "$work/banner.pdf" "$work/denser.pdf"; echo $?)"
renders denser banner.pdf denser.pdf
"$py" - "$work/banner-out.pdf" "$work/info-update.pdf" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
size = int(re.findall(rb"/Size (\d+)", data)[-1])
root = re.findall(rb"/Root (\d+ \d+ R)", data)[-1]
obj = len(data)
out = data + b"%d 0 obj\n<< /Title (changed) >>\nendobj\n" % size
xref = len(out)
out += b"xref\n%d 1\n%010d 00000 n\r\n" % (size, obj)
out += b"trailer\n<< /Size %d /Root %s /Info %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
    size + 1, root, size, prev, xref)
open(sys.argv[2], "wb").write(out)
PY
request "$top"
run_refused info-update grommets "$work/info-update.pdf" "$work/request.json" --out "$work/never.pdf"
check info-update "marks-then-changes" "$(value "$work/err" "d['error']['code']")"

# --- output rules ---
request "$top"
run_ok dry-run grommets "$work/banner.pdf" "$work/request.json" --out "$work/dry.pdf" --dry-run
check dry-run "None False $(value "$work/banner-out.pdf.json" "d['tail_length']")" \
  "$(value "$work/out" "'%s %s %d' % (d['out'], d['written'], d['tail_length'])")"
[ -e "$work/dry.pdf" ] && fail "the dry run wrote its output"
before=$(md5sum <"$work/banner.pdf")
ln -s "$work/banner.pdf" "$work/link.pdf"
ln "$work/banner.pdf" "$work/hard.pdf"
for same in "$work/banner.pdf" "$work/./banner.pdf" "$work/link.pdf" "$work/hard.pdf"; do
  run_refused "same $same" grommets "$work/banner.pdf" "$work/request.json" --out "$same"
  check "same $same" "invalid-option: the output file must differ from the input file" \
    "$(value "$work/err" "d['error']['code'] + ': ' + d['error']['message']")"
done
check input-unchanged "$before" "$(md5sum <"$work/banner.pdf")"
run_refused no-out grommets "$work/banner.pdf" "$work/request.json"
check no-out-hint "for example --out $work/banner-grommets.pdf" "$(value "$work/err" "d['error']['hint']")"

printf 'old' >"$work/existing.pdf"
run_ok existing grommets "$work/banner.pdf" "$work/request.json" --out "$work/existing.pdf"
check existing-replaced 0 "$(cmp -s "$work/existing.pdf" "$work/banner-out.pdf"; echo $?)"
printf 'target' >"$work/target.txt"
ln -s "$work/target.txt" "$work/out-link.pdf"
run_ok out-link grommets "$work/banner.pdf" "$work/request.json" --out "$work/out-link.pdf"
check link-target "target" "$(cat "$work/target.txt")"
[ -L "$work/out-link.pdf" ] && fail "the output is still the link"
mkfifo "$work/out-fifo.pdf" "$work/in-fifo.pdf"
timeout 20 "$dev" grommets "$work/banner.pdf" "$work/request.json" --out "$work/out-fifo.pdf" >/dev/null 2>&1
check fifo-out "0 regular file" "$? $(stat -c %F "$work/out-fifo.pdf")"
timeout 20 "$dev" grommets "$work/in-fifo.pdf" "$work/request.json" --out "$work/from-fifo.pdf" >/dev/null 2>"$work/err"
check fifo-in "1 file-not-readable" "$? $(value "$work/err" "d['error']['code']")"
check no-temporary "" "$(find "$work" -name '*.tunsel-tmp')"

# --- the renders listed above ---
while read -r name result; do
  check "$name renders" ok "$result"
done < <(checker renders "$work/renders")
check render-count 10 "$(wc -l <"$work/renders")"

finish grommets
