# Sourced by the comparison scripts: median_time CMD… prints the median wall time in seconds
# of $runs runs of the command (its output discarded); median_of prints the median of the numbers
# on its standard input, one a line.
median_of() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

median_time() {
  local times=() i t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | median_of
}
