#!/usr/bin/env bash
# End-to-end: tunsel-dev grommet-plan, its findings and warnings, and the mark stream byte for byte, on
# the PDFs of grommet_fixtures.py.
source "$(dirname "$0")/grommet_common.sh"

# --- grommet-plan ---
plan() {  # plan NAME FILE REQUEST [ARGS...]
  request "$3"
  run_ok "plan $1" grommet-plan "$work/$2" "$work/request.json" "${@:4}"
}
marks() { value "$work/out" "' '.join('(%g, %g)' % tuple(m) for m in d['pages'][$1]['marks_mm'])"; }
plan banner banner.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10}'
check plan-keys "inspection request size_match pages total_count warnings findings" "$(value "$work/out" "' '.join(d.keys())")"
check banner-marks "(10, 10) (103.333, 10) (196.667, 10) (290, 10)" "$(marks 0)"
check banner-finding "file-size-used" "$(value "$work/out" "' '.join(f['code'] for f in d['findings'])")"
check banner-warnings "no-trim-box-media[('pages', '1')]" "$(warnings warnings)"
plan square square.pdf '{"edges":["top"],"spacingMm":25,"insetMm":10}'
check pitch "no-trim-box-media[('pages', '1')] pitch-above-spacing[('edges', 'top'), ('spacingMm', 25.0)]" "$(warnings warnings)"
plan close banner.pdf '{"edges":["top","right","bottom","left"],"spacingMm":100,"insetMm":10,"startMm":20,"endMm":20}'
check too-close "no-trim-box-media[('pages', '1')] too-close[('count', 4)]" "$(warnings warnings)"
plan mirror three.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10,"startMm":30,"pages":"mirrorEven"}'
check mirrored "False True False" "$(value "$work/out" "' '.join(str(p['mirrored']) for p in d['pages'])")"
check mirror-x "270" "$(value "$work/out" "'%g' % d['pages'][1]['marks_mm'][0][0]")"
plan turns turned.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10,"quarterTurns":1,"scale":1}'
check quarter "(287, 10) (287, 105) (287, 200)" "$(marks 0)"

plan turned-finding turned.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10}' --order 210x297
check turned-findings "turned turn-ambiguous" "$(value "$work/out" "' '.join(f['code'] for f in d['findings'])")"
check turned-message "The file is turned against the order: the marks are planned with 1 clockwise quarter turn(s)." \
  "$(value "$work/out" "d['findings'][0]['message']")"
check turned-state "turned 1" "$(value "$work/out" "d['size_match']['state'] + ' ' + str(d['size_match']['quarter_turns'])")"
plan scaled half.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10}' --order 210x297
check scaled "scaled: The file is drawn at 1:2: the marks use this scale." \
  "$(value "$work/out" "d['findings'][0]['code'] + ': ' + d['findings'][0]['message']")"
check scaled-request 2.0 "$(value "$work/out" "d['request']['scale']")"
plan trim trim-margin.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10}' --order 210x297
check trim "trim-margin warning orderCentered" \
  "$(value "$work/out" "d['findings'][0]['code'] + ' ' + d['findings'][0]['severity'] + ' ' + d['request']['frame']")"
check trim-message "The page (216.0 x 303.0 mm) is larger than the order (210 x 297 mm) by the same margin on each side: the marks are planned on the order size in the middle." \
  "$(value "$work/out" "d['findings'][0]['message']")"
request '{"edges":["top"],"spacingMm":100,"insetMm":10}'
run_refused mismatch grommet-plan "$work/half.pdf" "$work/request.json" --order 630x891
check mismatch "size-mismatch: The page size (105.0 x 148.5 mm) matches no order size (630 x 891 mm). Give a scale, or plan on the file size or on the order size in the middle." \
  "$(value "$work/err" "d['error']['code'] + ': ' + d['error']['message']")"
plan size-warning mismatch.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10}' --order 210x297
check size-warning "page-size-mismatch[('count', 1), ('pages', '3')]" "$(warnings warnings)"
plan size-first mismatch.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10,"pages":"first"}' --order 210x297
check size-first "" "$(warnings warnings)"
check size-first-inspection "pageSizeMismatch" "$(value "$work/out" "d['inspection']['warnings'][0]['code']")"

request '{"edges":["top"],"spacingMm":100,"insetMm":10}'
run_refused 201 grommet-plan "$work/201.pdf" "$work/request.json"
check 201 "too-many-pages: 201 pages would get marks" "$(value "$work/err" "d['error']['code'] + ': ' + d['error']['message']")"
plan 201-first 201.pdf '{"edges":["top"],"spacingMm":100,"insetMm":10,"pages":"first"}'
check 201-first "1 4" "$(value "$work/out" "str(len(d['pages'])) + ' ' + str(d['total_count'])")"
request '{"edges":["top","right","bottom","left"],"spacingMm":25,"insetMm":10}'
run_refused huge grommet-plan "$work/huge.pdf" "$work/request.json"
check huge "limit-exceeded: the plan has too many grommets" "$(value "$work/err" "d['error']['code'] + ': ' + d['error']['message']")"

# --- the mark stream, byte for byte ---
# expected_stream FILE MATRIX X,Y...: the layout of a mark stream with the default request
# on the top edge, spacing 100 and inset 10, no open content.
expected_stream() {
  "$py" - "$@" <<'PY'
import os, sys
path, matrix, color, closing = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
marks = [tuple(float(v) for v in p.split(",")) for p in sys.argv[5:]]
def n(v):
    return ("%.3f" % v).rstrip("0").rstrip(".")
k = 1.6568542494
out = "\n%%DNVY-GrommetMarks v1 base=%d edges=top spacing=100 start=0 end=0 inset=10 scale=1 " \
      "turns=0 pages=all frame=file mark=6 color=%s\n" % (os.path.getsize(path), color)
out += closing.replace(";", "\n")
out += "q %s cm\n[] 0 d 10 M 1 J 1 j 0.3 w\n" % matrix
out += {"cmyk": "0 0 1 0 k 0 0 0 1 K", "rgb": "1 1 0 rg 0 0 0 RG", "gray": "0.85 g 0 G"}[color] + "\n"
for x, y in marks:
    r = 3
    lines = [[(x + r, y)], [(x + r, y + k), (x + k, y + r), (x, y + r)],
             [(x - k, y + r), (x - r, y + k), (x - r, y)], [(x - r, y - k), (x - k, y - r), (x, y - r)],
             [(x + k, y - r), (x + r, y - k), (x + r, y)]]
    for i, points in enumerate(lines):
        out += "".join("%s %s " % (n(a), n(b)) for a, b in points) + ("m" if i == 0 else "c") + "\n"
    out += "h B\n"
out += "Q\n"
sys.stdout.write(out)
PY
}
stream_check() {  # stream_check NAME FILE MATRIX COLOR CLOSING MARKS...
  local name="$1" file="$2"; shift 2
  request '{"edges":["top"],"spacingMm":100,"insetMm":10}'
  run_ok "stream $name" grommet-plan "$work/$file" "$work/request.json" --mark-stream 1
  expected_stream "$work/$file" "$@" >"$work/expected"
  if ! cmp -s "$work/out" "$work/expected"; then
    fail "stream $name"; diff <(cat -A "$work/expected") <(cat -A "$work/out") | head -20
  fi
}
top4="10,10 88,10 166,10 244,10"
stream_check rotate0 rot0.pdf "2.834645669 0 0 -2.834645669 0 360" cmyk "Q;" $top4
stream_check rotate90 rot90.pdf "0 2.834645669 2.834645669 0 0 0" cmyk "Q;" 10,10 63.5,10 117,10
stream_check userunit2 uu2.pdf "1.417322835 0 0 -1.417322835 0 180" cmyk "Q;" $top4
stream_check open open.pdf "2.834645669 0 0 -2.834645669 0 360" cmyk "ET;Q;Q;Q;" $top4
stream_check rgb rgb.pdf "2.834645669 0 0 -2.834645669 0 841.8898" rgb "Q;" 10,10 105,10 200,10
stream_check gray gray.pdf "2.834645669 0 0 -2.834645669 0 360" gray "Q;" $top4
request '{"edges":["top"],"spacingMm":100,"insetMm":10,"pages":"first"}'
run_refused no-plan grommet-plan "$work/three.pdf" "$work/request.json" --mark-stream 2
check no-plan "unsupported-structure: page 2 has no plan" "$(value "$work/err" "d['error']['code'] + ': ' + d['error']['message']")"

finish grommet-plan
