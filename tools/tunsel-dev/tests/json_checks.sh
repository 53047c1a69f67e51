# Checks of the driver's JSON answers, for the fix tests to source after setting `py`, `tmp`
# and `fail`:  . "$here/json_checks.sh"

# expect_json FILE EXPR: the JSON of FILE satisfies the python expression over `d`.
expect_json() {
  "$py" -c "import json,sys; d=json.load(open(sys.argv[1])); assert $2, d" "$1" \
    || fail "$1 does not satisfy: $2"
}

# expect_error CODE MESSAGE COMMAND...: the command fails with that error record (any
# message when MESSAGE is empty); its answer is left in $tmp/err.json.
expect_error() {
  local code="$1" message="$2"
  shift 2
  if "$@" > "$tmp/out.json" 2> "$tmp/err.json"; then fail "expected $code from: $*"; fi
  expect_json "$tmp/err.json" "d['error']['code'] == '$code'"
  [[ -z "$message" ]] || expect_json "$tmp/err.json" "d['error']['message'] == '''$message'''"
}
