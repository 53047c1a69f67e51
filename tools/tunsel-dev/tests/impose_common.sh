# Shared by the impose driver tests: the sources in a fresh folder ($work), the checker, and
# the helpers that run the driver and look at its output. Sourced with the driver's path as $1.
. "${TUNSEL_SOURCE_DIR:?}/tools/tunsel-dev/tests/tally_prelude.sh"
fixtures="${TUNSEL_SOURCE_DIR:?}/libs/tunsel-pdf/tests/fixtures/impose"
check="$py $here/impose_check.py"
"$py" "$fixtures/make_sources.py" "$work"
cp "$fixtures/halves.jpg" "$fixtures/halves.webp" "$work/"

impose() {  # impose NAME ARGS...: runs the driver, output in $work/NAME.json and .err
  local name="$1"; shift
  "$dev" impose "$@" >"$work/r-$name.json" 2>"$work/$name.err" ||
    { fail "$name: exit status"; cat "$work/$name.err"; }
}
refused() {  # refused NAME CODE MESSAGE ARGS...
  local name="$1" code="$2" message="$3"; shift 3
  if "$dev" impose "$@" >"$work/r-$name.json" 2>"$work/$name.err"; then fail "$name: exit status 0"; fi
  expect "$name-code" "\"code\": \"$code\"" "$work/$name.err"
  expect "$name-message" "$message" "$work/$name.err"
}
render() {  # render PDF PAGE DPI OUT.ppm [PIXELS]: the whole page, or its top-left square
  pdftoppm -f "$2" -l "$2" -r "$3" ${5:+-x 0 -y 0 -W $5 -H $5} -singlefile "$1" "${4%.ppm}" 2>/dev/null
}
