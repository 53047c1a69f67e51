#!/usr/bin/env bash
# The preflight of the 50-page mixed A4 file (bench/preflight_pages.py) against the three peer
# tools that together answer part of the same questions, run one after another: Ghostscript's
# ink coverage at 50 dpi (gs -sDEVICE=inkcov -r50), pdffonts and pdfimages -list. The median of
# 5 runs each; the goal is `tunsel-dev preflight` no slower than the three together.
#
# usage: bench/preflight_vs_peers.sh [--driver PATH] [--pages N] [--runs N]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver="$here/../build/release/tools/tunsel-dev/tunsel-dev"
pages=50
runs=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --driver) driver="$2"; shift 2 ;;
    --pages) pages="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ -x "$driver" ]] || { echo "no driver at $driver" >&2; exit 1; }
for tool in gs pdffonts pdfimages bc; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/preflight_pages.py" "$work/mixed.pdf" --pages "$pages"
# shellcheck source=median_time.sh
source "$here/median_time.sh"

peers() {
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=inkcov -r50 -o - "$work/mixed.pdf"
  pdffonts "$work/mixed.pdf"
  pdfimages -list "$work/mixed.pdf"
}

ours=$(median_time "$driver" preflight "$work/mixed.pdf")
theirs=$(median_time peers)
echo "pages: $pages  cores: $(nproc)  runs: $runs"
echo "tunsel-dev preflight:                   ${ours} s"
echo "gs inkcov -r50 + pdffonts + pdfimages:  ${theirs} s"
if (($(echo "$ours <= $theirs" | bc -l))); then
  echo "goal met: no slower than the three together"
else
  echo "goal missed: $(echo "scale=2; $ours / $theirs" | bc -l) times the three together"
fi
