#!/usr/bin/env bash
# End-to-end test of `tunsel-dev coverage`: the totals of a 400/320/280 % page at the default
# 150 dpi, process means within 0.5 percentage points of Ghostscript's ink_cov and areas
# within 0.005 of its inkcov, the raw number forms, the RGB warning, --no-overprint, and
# that nothing is written.
. "$(dirname "$0")/test_prelude.sh"
fixtures="$src/libs/tunsel/tests/fixtures/reports"
expect_json() {  # file, python expression over `d` (the report) and `p` (its first page)
  "$py" -c "import json,sys; d=json.load(open(sys.argv[1])); p=d['pages'][0]; assert $2, d" "$1" \
    || fail "$1 does not satisfy: $2"
}

cd "$tmp"
"$dev" coverage "$fixtures/ink-levels.pdf" > levels.json || fail "coverage failed"
grep -q '"dpi": 150.0' levels.json || fail "the raw report does not hold \"dpi\": 150.0"
expect_json levels.json "d['schema'] == 'tunsel.coverage/1' and 'out' not in d"
expect_json levels.json "p['max_total_ink'] == 4.0 and p['total_ink_limit'] == 3.0 \
  and p['area_over_limit'] == 0.75 and p['width_px'] == 500 and p['height_px'] == 300"
expect_json levels.json "'dir' not in p and 'composite' not in p \
  and all('file' not in c for c in p['colorants']) and p['warnings'] == []"
[[ -z "$(ls -A "$tmp" | grep -v '\.json$')" ]] || fail "coverage wrote files: $(ls "$tmp")"

"$dev" coverage "$fixtures/rgb.pdf" --page 1 > rgb.json || fail "RGB coverage failed"
expect_json rgb.json "p['warnings'] == [{'code': 'naive-rgb-conversion', 'message': \
  'RGB or Lab colors were converted to CMYK with a simple formula. Give an output CMYK profile for accurate values.'}]"

# A white object that overprints leaves the cyan under it; knocking out, it takes it away.
"$dev" coverage "$fixtures/white-op.pdf" > op.json || fail "overprint coverage failed"
"$dev" coverage "$fixtures/white-op.pdf" --no-overprint > ko.json || fail "knockout coverage failed"
expect_json op.json "p['overprint'] is True and p['coverage'][0]['area'] == 1.0"
expect_json ko.json "p['overprint'] is False and p['coverage'][0]['area'] < 0.9"

if command -v gs > /dev/null; then
  # Process pages only: Ghostscript folds spots into the process inks and converts RGB
  # through its profiles.
  for name in ink-levels rich-black white-op; do
    "$dev" coverage "$fixtures/$name.pdf" > "$name.json" || fail "$name: coverage failed"
    read -r -a means < <(gs -q -o - -sDEVICE=ink_cov -dOverprint=/simulate -r150 "$fixtures/$name.pdf")
    read -r -a areas < <(gs -q -o - -sDEVICE=inkcov -dOverprint=/simulate -r150 "$fixtures/$name.pdf")
    "$py" - "$name.json" "${means[@]:0:4}" "${areas[@]:0:4}" <<'PY' || fail "$name differs from Ghostscript"
import json, sys
page = json.load(open(sys.argv[1]))["pages"][0]
means = [float(v) for v in sys.argv[2:6]]
areas = [float(v) for v in sys.argv[6:10]]
for k in range(4):
    c = page["coverage"][k]
    assert abs(c["mean"] * 100 - means[k]) <= 0.5, (c, means[k])
    assert abs(c["area"] - areas[k]) <= 0.005, (c, areas[k])
PY
  done
else
  echo "SKIP: Ghostscript is not installed; coverage not compared" >&2
fi

expect_error() {  # code, args...
  local code="$1"; shift
  if "$dev" coverage "$@" > /dev/null 2> err; then fail "$* succeeded"; fi
  grep -q "\"code\": \"$code\"" err || fail "$* did not fail with $code: $(cat err)"
}
expect_error page-range "$fixtures/ink-levels.pdf" --page 2
expect_error page-range "$fixtures/info.pdf" --first-page 3 --last-page 2
expect_error file-not-found "$tmp/missing.pdf"
expect_error invalid-option "$fixtures/ink-levels.pdf" --first-page two
echo "coverage: OK"
