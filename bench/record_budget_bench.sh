#!/usr/bin/env bash
# The recording budget on a hostile page: ten million "re f" (about 250 KB of Flate) record
# within the page's budget with "content-limit", and under a 3 GB address space the recording
# completes the same way or fails with an error, never exits 0 with part of the page unsaid.
# Prints the time and peak memory of the plain run. Takes minutes; not run by the tests.
#   bench/record_budget_bench.sh build/release/tools/tunsel-dev/tunsel-dev
set -euo pipefail
dev="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# one_page FILE MEDIABOX CONTENT [FLATE]: a one-page file.
one_page() { python3 "$(dirname "$0")/../tools/tunsel-dev/tests/one_page_pdf.py" "$@"; }

expect_json() {  # file, python expression over `d`
  python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert $2, d" "$1" \
    || fail "$1 does not satisfy: $2"
}

one_page "$tmp/rects.pdf" "0 0 200 200" "@repeat 10000000 0 0 1 1 re f\n" flate
/usr/bin/time -f "record: %e s, %M KB peak" "$dev" record "$tmp/rects.pdf" --page 1 >"$tmp/rec.json" \
  || fail "record failed"
expect_json "$tmp/rec.json" '"content-limit" in d["warnings"]'
expect_json "$tmp/rec.json" '0 < d["item_counts"]["total"] < 10000000'
set +e
(ulimit -v 3000000; "$dev" record "$tmp/rects.pdf" --page 1 >"$tmp/rec3.json" 2>"$tmp/err3")
status=$?
set -e
if [ "$status" -eq 0 ]; then
  expect_json "$tmp/rec3.json" '"content-limit" in d["warnings"]'
else
  [ -s "$tmp/err3" ] || fail "a failed recording under 3 GB said nothing"
fi

echo "record budget: ok"
