# Sourced first by the driver tests that run every check and count what fails, with the
# driver's path as $1: sets `dev` (the driver), `here` (this folder), `work` (a fresh folder,
# removed at the exit) and `failures`; `fail` prints a failure and counts it, `expect NAME
# PATTERN FILE` fails unless FILE holds PATTERN. The test ends with the count:
#   exit $((failures > 0))
set -u
dev="$1"
here="$(cd "$(dirname "$0")" && pwd)"
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
expect() {  # expect NAME PATTERN FILE
  grep -qF -- "$2" "$3" || { fail "$1: '$2' not found in:"; cat "$3"; }
}
