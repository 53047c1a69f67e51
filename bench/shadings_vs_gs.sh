#!/usr/bin/env bash
# The page of many small axial shadings (bench/many_shadings_page.py): peak memory and time of
# recording it and of writing its separations at 300 dpi with our driver, against Ghostscript's
# tiffsep device at 300 dpi; the median of 5 runs each. The goal is recording within twice
# Ghostscript's peak.
#
# usage: bench/shadings_vs_gs.sh [--driver PATH] [--count N] [--shared] [--runs N]
#   --driver  the tunsel-dev to measure (default: build/release/tools/tunsel-dev/tunsel-dev)
#   --count   shadings on the page (default 3500)
#   --shared  every cell paints one shading object instead of one object each
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver="$here/../build/release/tools/tunsel-dev/tunsel-dev"
count=3500
shared=""
runs=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --driver) driver="$2"; shift 2 ;;
    --count) count="$2"; shift 2 ;;
    --shared) shared="--shared"; shift ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ -x "$driver" ]] || { echo "no driver at $driver" >&2; exit 1; }
command -v gs >/dev/null || { echo "gs is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/many_shadings_page.py" "$work/page.pdf" --count "$count" $shared

# One run of a command: prints "PEAK_KB SECONDS". GNU time when installed, otherwise the
# process's VmHWM read from /proc while it runs.
run_once() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f "%M %e" -o "$work/time" "$@" >/dev/null 2>&1
    cat "$work/time"
    return
  fi
  local start end pid hwm=0 line
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    line=$(grep VmHWM "/proc/$pid/status" 2>/dev/null || true)
    [[ -n "$line" ]] && hwm=$(awk '{print $2}' <<<"$line")
    sleep 0.01
  done
  wait "$pid"
  end=$(date +%s.%N)
  echo "$hwm $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')"
}

# shellcheck source=bench/median_time.sh
source "$here/median_time.sh"

# Runs a command `runs` times; prints "MEDIAN_PEAK_KB MEDIAN_SECONDS".
measure() {
  local i
  : >"$work/runs"
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out" && mkdir "$work/out"
    run_once "$@" >>"$work/runs"
  done
  echo "$(cut -d' ' -f1 "$work/runs" | median_of) $(cut -d' ' -f2 "$work/runs" | median_of)"
}

read -r rec_kb rec_s < <(measure "$driver" record "$work/page.pdf" --page 1)
read -r sep_kb sep_s < <(measure "$driver" separations "$work/page.pdf" --page 1 --dpi 300 \
  --out "$work/out")
read -r gs_kb gs_s < <(measure gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep -r300 \
  -o "$work/out/page%d.tif" "$work/page.pdf")

echo "page: $count axial shadings${shared:+, one shading object}; median of $runs runs; $(nproc) cores"
printf '%-28s %10s %10s\n' "" "peak MiB" "seconds"
row() { awk -v l="$1" -v kb="$2" -v s="$3" 'BEGIN {printf "%-28s %10.1f %10s\n", l, kb / 1024, s}'; }
row "tunsel record" "$rec_kb" "$rec_s"
row "tunsel separations 300 dpi" "$sep_kb" "$sep_s"
row "gs tiffsep 300 dpi" "$gs_kb" "$gs_s"
awk -v a="$rec_kb" -v b="$gs_kb" \
  'BEGIN {printf "record peak / gs peak: %.2f (goal: at most 2)\n", a / b}'
