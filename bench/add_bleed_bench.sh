#!/usr/bin/env bash
# Add-bleed benchmark: bench/add_bleed_bench.sh [TUNSEL-DEV]
#
# An A4 page of photo-like art up to the trim (bench/add_bleed_art.py), 3 mm at 300 dpi, median
# of 5 runs:
# 1. `add-bleed --method mirror` (parse, render copy, strips, images, Flate 9, save) is the
#    baseline; `--method fill` must take at most 2 × as long.
# 2. 50 such pages with mirror: the time per page at most 1.2 × the one-page run, and the peak
#    resident memory at most 1.5 × the one-page run's.
# Prints one line per measure and exits 1 when a goal is missed.
set -eu
dev="${1:-build/release/tools/tunsel-dev/tunsel-dev}"
here="$(cd "$(dirname "$0")" && pwd)"
runs=5
. "$here/median_time.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/add_bleed_art.py" "$work/one.pdf" 1
python3 "$here/add_bleed_art.py" "$work/fifty.pdf" 50

bleed() {  # IN METHOD
  rm -f "$work/out.pdf"
  "$dev" add-bleed "$1" "$work/out.pdf" --method "$2"
}
peak_kb() {  # IN METHOD: peak resident set of one run, in KiB
  rm -f "$work/out.pdf"
  /usr/bin/time -f %M "$dev" add-bleed "$1" "$work/out.pdf" --method "$2" 2>&1 >/dev/null | tail -1
}

mirror=$(median_time bleed "$work/one.pdf" mirror)
fill=$(median_time bleed "$work/one.pdf" fill)
runs=3
fifty=$(median_time bleed "$work/fifty.pdf" mirror)
rss_one=$(peak_kb "$work/one.pdf" mirror)
rss_fifty=$(peak_kb "$work/fifty.pdf" mirror)
cores=$(nproc)
ok=1
check() {  # LABEL VALUE LIMIT
  local pass
  pass=$(echo "$2 <= $3" | bc -l)
  printf '%-44s %10.3f  (goal <= %.3f) %s\n' "$1" "$2" "$3" "$([[ $pass == 1 ]] && echo ok || echo MISSED)"
  [[ $pass == 1 ]] || ok=0
}
echo "add-bleed, A4 at 300 dpi, 3 mm, $cores cores"
printf '%-44s %10.3f s\n' "mirror, one page" "$mirror"
printf '%-44s %10.3f s\n' "fill, one page" "$fill"
check "fill / mirror" "$(echo "$fill / $mirror" | bc -l)" 2
check "50 pages: time per page / one page" "$(echo "$fifty / 50 / $mirror" | bc -l)" 1.2
check "50 pages: peak RSS / one page" "$(echo "$rss_fifty / $rss_one" | bc -l)" 1.5
printf '%-44s %10d KiB / %d KiB\n' "peak RSS, one page / 50 pages" "$rss_one" "$rss_fifty"
[[ $ok == 1 ]]
