# Sourced by the grommet driver tests, with the driver's path as $1: the fixtures of
# grommet_fixtures.py in $work and the helpers that run the driver and read its JSON.
. "$(dirname "$0")/tally_prelude.sh"
"$py" "$here/grommet_fixtures.py" "$work" || { echo "FAIL fixtures"; exit 1; }

# value FILE EXPR: a Python expression over the JSON document `d`, printed.
value() { "$py" -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"; }
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then fail "$1: expected '$2', got '$3'"; fi
}
run_ok() {  # run_ok NAME ARGS...: exit 0, output in $work/out
  local name="$1"; shift
  if ! "$dev" "$@" >"$work/out" 2>"$work/err"; then fail "$name: exit status"; cat "$work/err"; fi
}
run_refused() {  # run_refused NAME ARGS...: exit 1, the error in $work/err
  local name="$1"; shift
  "$dev" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$status" != 1 ]; then fail "$name: exit status $status"; cat "$work/out"; fi
}
inspect() {  # inspect FILE [ARGS...]: the report in $work/out
  run_ok "inspect $1" strict inspect "$work/$1" "${@:2}"
}
warnings() { value "$work/out" "' '.join(w['code'] + str(sorted(w['values'].items())) for w in d['$1'])"; }

request() { printf '%s' "$1" >"$work/request.json"; }
finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
  echo "$1: all passed"
}
