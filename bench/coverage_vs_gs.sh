#!/usr/bin/env bash
# `tunsel-dev coverage --dpi 150` against Ghostscript's `-sDEVICE=inkcov -r150` on 50 A4
# pages (each a grid of overlapping CMYK and spot fills, some overprinting, with a block of
# text), median of 5 runs. Goal: tunsel-dev at least 3 × faster.
#   bench/coverage_vs_gs.sh [TUNSEL_DEV] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
runs="${2:-5}"
command -v gs > /dev/null || { echo "gs is not installed" >&2; exit 1; }
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/bench_pages.py" coverage "$work/pages50.pdf"
printf 'cores: %s   load before: %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
ours="$(median_time "$dev" coverage "$work/pages50.pdf" --dpi 150)"
theirs="$(median_time gs -q -o - -sDEVICE=inkcov -r150 "$work/pages50.pdf")"
speedup="$(echo "$theirs / $ours" | bc -l)"
printf 'tunsel-dev coverage: %.3f s   gs inkcov: %.3f s   %.2f x faster (goal: at least 3)\n' \
  "$ours" "$theirs" "$speedup"
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
