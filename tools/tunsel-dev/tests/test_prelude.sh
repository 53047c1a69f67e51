# Sourced first by the driver tests, with the driver's path as $1: stops at the first failing
# command; sets `dev` (the driver), `src` (the source tree), `here` (this folder), `tmp` (a
# fresh folder, removed at the exit) and `py` (the system's Python when there is one: a
# version manager's shim in front of it costs time at every call); `fail` ends the test.
#   . "$(dirname "$0")/test_prelude.sh"
set -euo pipefail
dev="$1"
src="${TUNSEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../../.." && pwd)}"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
py=python3
[[ -x /usr/bin/python3 ]] && py=/usr/bin/python3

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
