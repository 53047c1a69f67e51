# Sourced by the comparison scripts: median_time CMD… prints the median wall time in seconds
# of $runs runs of the command (its output discarded); median_of prints the median of the numbers
# on its standard input, one a line. A run that fails stops the measurement: a command that
# gave up early would otherwise be timed as if it had done the work.
median_of() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# time_once CMD… prints the wall time in seconds of one run of the command (its output
# discarded), or fails as median_time does.
time_once() {
  local t0 t1 rc=0 err
  err=$(mktemp)
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>"$err" || rc=$?
  t1=$(date +%s.%N)
  if [ "$rc" != 0 ]; then
    echo "median_time: exit status $rc from: $*" >&2
    tail -n 5 "$err" >&2
    rm -f "$err"
    return 1
  fi
  rm -f "$err"
  echo "$t1 - $t0" | bc -l
}

median_time() {
  local times=() i t
  for ((i = 0; i < runs; i++)); do
    t=$(time_once "$@") || return 1
    times+=("$t")
  done
  printf '%s\n' "${times[@]}" | median_of
}
