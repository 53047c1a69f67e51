#!/usr/bin/env bash
# End-to-end: tunsel-dev impose-preview prints layout reports and imposition errors.
. "$(dirname "$0")/tally_prelude.sh"
fixtures="${TUNSEL_SOURCE_DIR:?}/libs/tunsel-pdf/tests/fixtures/impose"


# 3 × 8 cards centred on the sheet, 26 pages on two sides.
if ! "$dev" impose-preview "$fixtures/cards-n-up.json" --pages 26 >"$work/out" 2>"$work/err"; then
  echo "FAIL cards: exit status"; cat "$work/err"; failures=$((failures + 1))
fi
expect cards-columns '"columns": 3,' "$work/out"
expect cards-rows '"rows": 8,' "$work/out"
expect cards-slot '"y_mm": 375.0' "$work/out"
expect cards-layout '"layout": "N_UP",' "$work/out"
expect cards-blank '      null' "$work/out"
expect cards-last-page '      26,' "$work/out"

"$dev" impose-preview "$fixtures/factory-job-220.json" >"$work/out" 2>"$work/err"
expect factory-barcode '"barcode": "ACX3220",' "$work/out"
expect factory-mark '"registration_mark_mm": {' "$work/out"

if "$dev" impose-preview "$fixtures/duplicate-bleed.json" >"$work/out" 2>"$work/err"; then
  echo "FAIL duplicate: exit status 0"; failures=$((failures + 1))
fi
expect duplicate-code '"code": "invalid-request"' "$work/err"
expect duplicate-message 'duplicate field `bleed` at line 2 column 9' "$work/err"

if timeout 10 "$dev" impose-preview "$fixtures/tiny-items.json" >"$work/out" 2>"$work/err"; then
  echo "FAIL tiny items: exit status 0"; failures=$((failures + 1))
fi
expect tiny-code '"code": "too-many-items"' "$work/err"

if "$dev" impose-preview "$fixtures/cards-n-up.json" --pages many >"$work/out" 2>"$work/err"; then
  echo "FAIL bad pages: exit status 0"; failures=$((failures + 1))
fi
expect bad-pages '"code": "invalid-option"' "$work/err"

if "$dev" impose-preview "$work/missing.json" >"$work/out" 2>"$work/err"; then
  echo "FAIL missing file: exit status 0"; failures=$((failures + 1))
fi
expect missing '"code": "file-not-found"' "$work/err"

exit $((failures > 0))
