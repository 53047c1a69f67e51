#!/usr/bin/env bash
# End-to-end: tunsel-dev sticker-request prints the read request or the reader's error.
. "$(dirname "$0")/tally_prelude.sh"
fixtures="${TUNSEL_SOURCE_DIR:?}/libs/tunsel-pdf/tests/fixtures/impose"


if ! "$dev" sticker-request "$fixtures/sticker-one-item.json" >"$work/out" 2>"$work/err"; then
  echo "FAIL one item: exit status"; cat "$work/err"; failures=$((failures + 1))
fi
expect defaults-fill '"bleedFillMode": "mirror",' "$work/out"
expect defaults-trim '"sourceTrimMode": "smart"' "$work/out"
expect defaults-crop '"sourceCropBoundsMm": null,' "$work/out"
expect settings-mode '"packingMode": "grouped_parts",' "$work/out"
expect settings-media '"mediaWidthMm": 1000.0,' "$work/out"

# A refused value inside "data" is reported, never read as an empty request.
if "$dev" sticker-request "$fixtures/sticker-bad-data.json" >"$work/out" 2>"$work/err"; then
  echo "FAIL bad data: exit status 0"; cat "$work/out"; failures=$((failures + 1))
fi
expect bad-data-code '"code": "invalid-request"' "$work/err"
expect bad-data-message 'unknown variant `star`' "$work/err"

exit $((failures > 0))
