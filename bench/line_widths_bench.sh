#!/usr/bin/env bash
# The minimum-line-width fix on the map page of bench/line_widths_bench.cpp (one million
# operations) against `mutool clean -s -d` on the same file. The goal: within 3 times mutool.
# usage: bench/line_widths_bench.sh [BUILD_DIR] (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bench="$build/bench/bench_line_widths_bench"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
TUNSEL_LINE_WIDTHS_PDF="$tmp/map.pdf" "$bench"
ours=$("$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '/_median/ {print $3 / 1000}')
echo "fix line widths: ${ours} s (median of 5)"
command -v mutool >/dev/null || { echo "mutool not installed (mupdf-tools)"; exit 0; }
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s.%N)
  mutool clean -s -d "$tmp/map.pdf" "$tmp/out.pdf"
  t=$(echo "$(date +%s.%N) - $start" | bc)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
done
echo "mutool clean -s -d: ${best} s (best of 5)"
echo "ratio: $(echo "scale=3; $ours / $best" | bc)"
