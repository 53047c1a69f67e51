# Shared by the tests of the file-writing tools: a call through `tunsel-dev tool NAME 'JSON'`
# and checks of its tool result. Sourced after test_prelude.sh.

# call NAME JSON: the call's record (the structured content) in $tmp/r.json; "isError" in
# $tmp/is-error.
call() {
  "$dev" tool "$1" "$2" > "$tmp/raw.json" 2> "$tmp/stderr.txt" || true
  "$py" - "$tmp/raw.json" "$tmp/r.json" "$tmp/is-error" <<'PY' || fail "no tool result from $1: $(cat "$tmp/raw.json" "$tmp/stderr.txt")"
import json, sys
d = json.load(open(sys.argv[1]))
text = json.loads(d["content"][-1]["text"])
assert text == d["structuredContent"], "the text and the structured content differ"
json.dump(d["structuredContent"], open(sys.argv[2], "w"))
open(sys.argv[3], "w").write("true" if d["isError"] else "false")
PY
}

# ok NAME JSON: the call succeeds; its report is in $tmp/r.json.
ok() {
  call "$1" "$2"
  [[ "$(cat "$tmp/is-error")" == false ]] || fail "$1 $2 failed: $(cat "$tmp/r.json")"
}

# refused NAME JSON CODE MESSAGE [HINT]: the call answers the error record with that code and
# message (and hint, when given; no hint when the fourth argument is "-").
refused() {
  call "$1" "$2"
  [[ "$(cat "$tmp/is-error")" == true ]] || fail "$1 $2 did not fail: $(cat "$tmp/r.json")"
  expect_json "$tmp/r.json" "d['schema'] == 'tunsel.error/1' and d['error']['code'] == '''$3'''"
  expect_json "$tmp/r.json" "d['error']['message'] == '''$4'''"
  if [[ "${5:-}" == - ]]; then
    expect_json "$tmp/r.json" "'hint' not in d['error']"
  elif [[ -n "${5:-}" ]]; then
    expect_json "$tmp/r.json" "d['error'].get('hint') == '''$5'''"
  fi
}

# same_pdf A B: B is a whole PDF of A's size (outputs that carry a fresh /ID differ in it alone).
same_pdf() {
  [[ "$(head -c 5 "$2")" == "%PDF-" && "$(stat -c %s "$1")" == "$(stat -c %s "$2")" ]] \
    || fail "$2 is not the PDF that $1 is"
}

# listing DIR: the names in DIR, hidden ones included, one a line.
listing() { ls -A "$1"; }

# no_temporaries DIR: nothing named like a temporary is left in DIR.
no_temporaries() {
  if ls -A "$1" | grep -qE '^\.tmp|tunsel-tmp'; then fail "a temporary is left in $1: $(ls -A "$1")"; fi
}
