# Sourced by the comparison scripts: median_time CMD… prints the median wall time in seconds
# of $runs runs of the command (its output discarded); median_of prints the median of the numbers
# on its standard input, one a line. A run that fails stops the measurement: a command that
# gave up early would otherwise be timed as if it had done the work.
median_of() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

median_time() {
  local times=() i t0 t1 rc err
  err=$(mktemp)
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s.%N)
    rc=0
    "$@" >/dev/null 2>"$err" || rc=$?
    t1=$(date +%s.%N)
    if [ "$rc" != 0 ]; then
      echo "median_time: exit status $rc from: $*" >&2
      tail -n 5 "$err" >&2
      rm -f "$err"
      return 1
    fi
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  rm -f "$err"
  printf '%s\n' "${times[@]}" | median_of
}
