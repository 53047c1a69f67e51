#!/usr/bin/env bash
# End-to-end test of `tunsel-dev record`: the keys it prints, annotation modes, the colorant
# table of process and spot fills, how transparency groups closed, its errors, and a recording
# of every corpus file's first page without a crash.
. "$(dirname "$0")/test_prelude.sh"
corpus="${TUNSEL_CORPUS_DIR:-}"
fixtures="$src/libs/tunsel/tests/fixtures/record"

for f in "$fixtures"/*.pdf; do
  # Damaged on purpose: its streams lose content as the test of it says.
  [[ "$(basename "$f")" == content_damaged.pdf ]] && continue
  qpdf --check "$f" >/dev/null || fail "fixture $f does not pass qpdf --check"
done

"$dev" record "$fixtures/inks.pdf" --page 1 >"$tmp/out.json" || fail "record failed"
expect_json "$tmp/out.json" 'list(d.keys()) == ["width_pt", "height_pt", "colorants", "item_counts", "groups", "clip_count", "warnings", "geometry"]'
expect_json "$tmp/out.json" 'd["colorants"] == ["Cyan", "Magenta", "Yellow", "Black", "SpotOrange", "SpotGreen"]'
expect_json "$tmp/out.json" 'd["item_counts"]["ink_color"] == 3 and d["item_counts"]["total"] == 3'
expect_json "$tmp/out.json" 'd["clip_count"] == 1 and d["warnings"] == []'
expect_json "$tmp/out.json" 'd["geometry"]["page_transform"] == [1, 0, 0, -1, 0, 200]'

# Transparency groups: dissolved, passed to their one child, kept as group items, discarded.
for page_groups in 1:0:2:0:0 2:0:0:1:0 3:1:0:0:0 7:0:0:0:1 13:2:0:0:0; do
  IFS=: read -r page kept dissolved passed discarded <<<"$page_groups"
  "$dev" record "$fixtures/groups.pdf" --page "$page" >"$tmp/out.json" || fail "groups page $page"
  expect_json "$tmp/out.json" "d['groups'] == {'kept': $kept, 'dissolved': $dissolved, 'passed_to_child': $passed, 'discarded': $discarded}"
  expect_json "$tmp/out.json" "d['item_counts']['transparency_group'] == $kept"
done

for mode_items in 0:0 1:3 2:4; do
  mode="${mode_items%%:*}"; items="${mode_items##*:}"
  "$dev" record "$fixtures/annotations.pdf" --page 1 --annots "$mode" >"$tmp/out.json" \
    || fail "record --annots $mode failed"
  expect_json "$tmp/out.json" "d['item_counts']['total'] == $items"
done

"$dev" record "$fixtures/form_fanout.pdf" --page 1 >"$tmp/out.json" || fail "fan-out failed"
expect_json "$tmp/out.json" '"content-limit" in d["warnings"] and "nesting-too-deep" not in d["warnings"]'

"$dev" record "$fixtures/geometry.pdf" --page 10 >"$tmp/out.json" || fail "geometry failed"
expect_json "$tmp/out.json" 'd["geometry"]["trim"] == {"x": 100, "y": 92, "width": 400, "height": 600}'
expect_json "$tmp/out.json" 'd["geometry"]["bleed"] is None'

expect_error() {  # code, args...
  local code="$1"; shift
  if "$dev" record "$@" >"$tmp/stdout" 2>"$tmp/stderr"; then fail "record accepted $*"; fi
  expect_json "$tmp/stderr" "d['error']['code'] == '$code'"
}
expect_error page-range "$fixtures/inks.pdf" --page 5
expect_error page-range "$fixtures/inks.pdf" --page 0
expect_error invalid-option "$fixtures/inks.pdf" --page 1 --annots 3
expect_error invalid-option "$fixtures/inks.pdf"
expect_error file-not-found "$tmp/missing.pdf" --page 1
printf 'plain text\n' >"$tmp/text.pdf"
expect_error invalid-pdf "$tmp/text.pdf" --page 1
qpdf --encrypt secret owner 256 -- "$fixtures/inks.pdf" "$tmp/locked.pdf"
expect_error encrypted "$tmp/locked.pdf" --page 1

"$dev" record "$src/samples/sample.pdf" --page 1 >/dev/null || fail "the bundled sample failed"

if [ -n "$corpus" ] && [ -d "$corpus" ]; then
  while IFS= read -r -d '' f; do
    set +e
    "$dev" record "$f" --page 1 --annots 2 >/dev/null 2>"$tmp/stderr"
    rc=$?
    set -e
    [ "$rc" -le 1 ] || fail "record crashed (status $rc) on $f"
  done < <(find "$corpus" -name '*.pdf' -print0)
else
  echo "SKIP: the corpus files: no corpus at ${corpus:-(TUNSEL_CORPUS_DIR unset)}" >&2
fi
echo "record_test: ok"
