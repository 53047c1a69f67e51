#!/usr/bin/env bash
# `tunsel-dev text` against `pdftotext -bbox-layout` on 20 dense A4 text pages (the page of
# the text benchmarks: 90 lines of 100 characters of Helvetica at 7 points), median of 5 runs.
# Goal: tunsel-dev takes at most 2 × pdftotext's time.
#   bench/text_vs_pdftotext.sh [TUNSEL_DEV] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dev="${1:-$here/../build/release/tools/tunsel-dev/tunsel-dev}"
runs="${2:-5}"
source "$here/median_time.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/bench_pages.py" text "$work/text20.pdf"
printf 'cores: %s   load before: %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
ours="$(median_time "$dev" text "$work/text20.pdf")"
theirs="$(median_time pdftotext -bbox-layout "$work/text20.pdf" "$work/out.html")"
ratio="$(echo "$ours / $theirs" | bc -l)"
printf 'tunsel-dev text: %.3f s   pdftotext -bbox-layout: %.3f s   ratio %.2f (goal: at most 2)\n' \
  "$ours" "$theirs" "$ratio"
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
