#!/usr/bin/env bash
# End-to-end test of the add_grommets tool through `tunsel-dev tool`: the marks of the top edge
# of a 300 x 200 mm banner, the output as the input followed by the update, yellow at the mark
# centres, the request built from the separate arguments or given whole, the argument refusals,
# and the output rules (the input as a hard link refused, a dry run creating nothing).
. "$(dirname "$0")/test_prelude.sh"
dev="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
. "$here/tool_common.sh"

mkdir "$tmp/in" "$tmp/out"
"$py" "$here/grommets_fixtures.py" "$tmp/in"
in="$tmp/in/art.pdf"
top="\"path\": \"$in\", \"edges\": [\"top\"], \"spacing_mm\": 100, \"inset_mm\": 10"

# --- Top edge, spacing 100, inset 10: four marks 10 mm below the top.
ok add_grommets "{$top, \"out\": \"$tmp/out/marked.pdf\"}"
cp "$tmp/r.json" "$tmp/marked.json"
expect_json "$tmp/r.json" "d['schema'] == 'tunsel.grommets/1' and d['written'] and d['out'] == '$tmp/out/marked.pdf' and d['total_count'] == 4"
expect_json "$tmp/r.json" "[[round(v, 3) for v in m] for m in d['pages'][0]['marks_mm']] == [[10, 10], [103.333, 10], [196.667, 10], [290, 10]]"
expect_json "$tmp/r.json" "d['request']['edges'] == ['top'] and d['request']['spacingMm'] == 100"
size="$(stat -c %s "$in")"
expect_json "$tmp/r.json" "d['base_length'] == $size and d['output_length'] == $(stat -c %s "$tmp/out/marked.pdf")"
cmp -n "$size" "$in" "$tmp/out/marked.pdf" || fail "the input is not the prefix"
qpdf --check "$tmp/out/marked.pdf" > "$tmp/qpdf.txt" 2>&1 || fail "qpdf --check: $(cat "$tmp/qpdf.txt")"
echo "top $in $tmp/out/marked.pdf $tmp/marked.json yellow" > "$tmp/renders"
[[ "$("$py" "$here/grommets_check.py" renders "$tmp/renders")" == "top ok" ]] \
  || fail "renders: $("$py" "$here/grommets_check.py" renders "$tmp/renders")"
# The same marks from a whole request; the mark arguments are still type-checked.
ok add_grommets "{\"path\": \"$in\", \"request\": {\"edges\": [\"top\"], \"spacingMm\": 100, \"insetMm\": 10}, \"spacing_mm\": 30, \"dry_run\": true}"
expect_json "$tmp/r.json" "d['total_count'] == 4 and not d['written'] and d['request']['spacingMm'] == 100"
refused add_grommets "{\"path\": \"$in\", \"request\": {\"edges\": [\"top\"]}, \"spacing_mm\": \"x\", \"dry_run\": true}" \
  invalid-option 'the argument `spacing_mm` must be a number' -
call add_grommets "{\"path\": \"$in\", \"request\": {\"edges\": [\"top\"], \"insetMm\": 10}, \"dry_run\": true}"
expect_json "$tmp/r.json" "d['error']['code'] == 'invalid-request' and d['error']['message'].startswith('request: ')"
call add_grommets "{\"path\": \"$in\", \"request\": \"{\\\"edges\\\": \", \"dry_run\": true}"
expect_json "$tmp/r.json" "d['error']['code'] == 'invalid-request' and d['error']['message'].startswith('request: ')"

# --- Argument refusals, in the arguments' order.
for edges in '["Top"]' '["top", 1]' '"top"'; do
  refused add_grommets "{\"path\": \"$in\", \"edges\": $edges, \"dry_run\": true}" invalid-option \
    'the argument `edges` must be an array of top, right, bottom and left' -
done
refused add_grommets "{$top, \"pages\": \"mirrorEven\", \"dry_run\": true}" invalid-option \
  'the argument `pages` must be all, mirror-even or first' -
refused add_grommets "{$top, \"frame\": \"orderCentered\", \"dry_run\": true}" invalid-option \
  'the argument `frame` must be file or order-centered' -
call add_grommets "{$top, \"quarter_turns\": 300, \"dry_run\": true}"
expect_json "$tmp/r.json" "d['error']['code'] == 'invalid-request'"

# --- Output rules: out or a dry run first, the input refused under any name, a dry run
# creating nothing; a missing input is the session's file-not-readable.
refused add_grommets "{\"path\": \"$tmp/in/none.pdf\"}" invalid-option \
  'give --out <file.pdf>, or use --dry-run' "for example --out $tmp/in/none-grommets.pdf"
ln "$in" "$tmp/out/hard.pdf"
for same in "$tmp/in/./art.pdf" "$tmp/out/hard.pdf"; do
  refused add_grommets "{$top, \"out\": \"$same\", \"dry_run\": true}" invalid-option \
    'the output file must differ from the input file' -
done
cmp -s "$in" "$tmp/out/hard.pdf" || fail "the hard link of the input changed"
call add_grommets "{\"path\": \"$tmp/in/none.pdf\", \"dry_run\": true}"
expect_json "$tmp/r.json" "d['error']['code'] == 'file-not-readable' and d['error']['message'].startswith('$tmp/in/none.pdf: ')"
mkdir "$tmp/empty"
ok add_grommets "{$top, \"out\": \"$tmp/empty/dry.pdf\", \"dry_run\": true}"
expect_json "$tmp/r.json" "not d['written'] and d['out'] is None and d['total_count'] == 4"
[[ -z "$(listing "$tmp/empty")" ]] || fail "a dry run created files: $(listing "$tmp/empty")"
# An existing output is replaced.
echo old > "$tmp/out/old.pdf"
ok add_grommets "{$top, \"out\": \"$tmp/out/old.pdf\"}"
same_pdf "$tmp/out/marked.pdf" "$tmp/out/old.pdf"
no_temporaries "$tmp/out"
echo OK
