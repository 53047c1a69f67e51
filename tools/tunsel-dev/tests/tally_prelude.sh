# Sourced first by the driver tests that run every check and count what fails, with the
# driver's path as $1: sets `dev` (the driver), `here` (this folder), `work` (a fresh folder,
# removed at the exit), `py` (the Python interpreter) and `failures`; `fail` prints a failure
# and counts it, `expect NAME PATTERN FILE` fails unless FILE holds PATTERN, `expect_json FILE
# EXPR` unless the JSON of FILE satisfies the Python expression over `d`. The test ends with
# the count:
#   exit $((failures > 0))
set -u
dev="$1"
here="$(cd "$(dirname "$0")" && pwd)"
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The interpreter itself, once: a version manager's shim in front of it costs seconds a call.
py=$(python3 -c 'import sys; print(sys.executable)')

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
expect() {  # expect NAME PATTERN FILE
  grep -qF -- "$2" "$3" || { fail "$1: '$2' not found in:"; cat "$3"; }
}
expect_json() {  # expect_json FILE EXPR
  "$py" -c "import json,sys; d=json.load(open(sys.argv[1])); assert $2, d" "$1" ||
    fail "$1 does not satisfy: $2"
}
