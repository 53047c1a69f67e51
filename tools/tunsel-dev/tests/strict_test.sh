#!/usr/bin/env bash
# End-to-end: tunsel-dev strict open/object/pages/scan and the strict errors.
. "$(dirname "$0")/tally_prelude.sh"
seeds="${TUNSEL_SOURCE_DIR:?}/libs/tunsel-grommet/fuzz/seeds/document_open"

run_ok() {  # run_ok NAME ARGS...: exit 0, output in $work/out
  local name="$1"; shift
  if ! "$dev" strict "$@" >"$work/out" 2>"$work/err"; then
    echo "FAIL $name: exit status"; cat "$work/err"; failures=$((failures + 1))
  fi
}
run_refused() {  # run_refused NAME ARGS...: exit 1, the error in $work/err
  local name="$1"; shift
  "$dev" strict "$@" >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$status" != 1 ]; then
    echo "FAIL $name: exit status $status"; cat "$work/out" "$work/err"; failures=$((failures + 1))
  fi
}

run_ok open-incremental open "$seeds/incremental.pdf"
expect open-version '"version": "1.7",' "$work/out"
expect open-kind '"xref_kind": "table",' "$work/out"
expect open-sections '"sections": 2,' "$work/out"
expect open-keys '"Prev"' "$work/out"

run_ok open-stream open "$seeds/xref-stream.pdf"
expect stream-kind '"xref_kind": "stream",' "$work/out"
expect stream-sections '"sections": 1,' "$work/out"

run_ok pages pages "$seeds/classic.pdf"
expect pages-count '"page_count": 2,' "$work/out"
expect pages-rotate '"rotate": 90,' "$work/out"
expect pages-contents '"6 0 R"' "$work/out"
run_ok pages-update pages "$seeds/incremental.pdf"
expect pages-update-box '200.0' "$work/out"

run_ok object object "$seeds/classic.pdf" 6
expect object-filter '"FlateDecode"' "$work/out"
expect object-length '"data_length":' "$work/out"
run_ok object-absent object "$seeds/classic.pdf" 3 1
expect object-null '"found": false,' "$work/out"

run_ok scan scan "$seeds/classic.pdf" --page 2
expect scan-checked '"checked": true,' "$work/out"
expect scan-token '"open_token": "Neutral"' "$work/out"

# Refusals: camelCase kind and message on standard error, status 1.
: >"$work/empty.pdf"
run_refused empty open "$work/empty.pdf"
expect empty-kind '"kind": "notPdf",' "$work/err"
expect empty-message '"message": "the file is empty",' "$work/err"

# A FIFO without a writer is refused at once instead of blocking the open.
mkfifo "$work/fifo"
timeout 10 "$dev" strict open "$work/fifo" >"$work/out" 2>"$work/err"
status=$?
if [ "$status" != 1 ]; then echo "FAIL fifo: exit status $status"; failures=$((failures + 1)); fi
expect fifo-kind '"kind": "fileNotReadable",' "$work/err"
expect fifo-message 'not a regular file' "$work/err"

head -c 300 "$seeds/classic.pdf" >"$work/cut.pdf"
run_refused cut open "$work/cut.pdf"
expect cut-kind '"kind": "unsupportedStructure",' "$work/err"
expect cut-message 'no startxref in the last 1 MiB' "$work/err"

run_refused usage frobnicate "$seeds/classic.pdf"
expect usage-code '"invalid-option"' "$work/err"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "strict: all passed"
