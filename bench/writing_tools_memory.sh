#!/usr/bin/env bash
# Memory of the file-writing tools: bench/writing_tools_memory.sh [TUNSEL-DEV] [SIZE_MB]
#
# A PDF of about 100 MB (bench/big_image_pages.py: A4 pages, each one uncompressed 1 MiB CMYK
# image with a soft mask on a solid fill) through the dry runs of fix_transparency and
# add_bleed, called as tool calls by `tunsel-dev tool`. The commands hold the input and the
# output bytes once each: the peak resident set of each run (GNU time) must stay within 3 × the
# file's size. Prints one line per run and exits 1 when a goal is missed.
set -eu
dev="${1:-build/release/tools/tunsel-dev/tunsel-dev}"
size_mb="${2:-100}"
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/big_image_pages.py" "$work/big.pdf" "$size_mb"
bytes=$(stat -c %s "$work/big.pdf")
ok=1
measure() {  # LABEL TOOL JSON
  local kb seconds
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$dev" tool "$2" "$3" > "$work/result.json"
  grep -q '"isError": false' "$work/result.json" || { echo "$1: the call failed"; head -c 600 "$work/result.json"; ok=0; return; }
  read -r kb seconds < "$work/time.txt"
  local ratio
  ratio=$(echo "$kb * 1024 / $bytes" | bc -l)
  printf '%-40s %8d KiB peak  %6.2f x input  %6.1f s  (goal <= 3 x) %s\n' "$1" "$kb" "$ratio" \
    "$seconds" "$([[ $(echo "$ratio <= 3" | bc -l) == 1 ]] && echo ok || echo MISSED)"
  [[ $(echo "$ratio <= 3" | bc -l) == 1 ]] || ok=0
}
echo "input $((bytes / 1048576)) MiB, $(nproc) cores, load $(uptime | sed 's/.*load average: //')"
measure "fix_transparency, dry run" fix_transparency "{\"path\": \"$work/big.pdf\", \"dry_run\": true}"
measure "add_bleed, dry run" add_bleed "{\"path\": \"$work/big.pdf\", \"dry_run\": true}"
[[ $ok == 1 ]]
