#!/usr/bin/env bash
# Text to curves on 20 dense pages of one font (about 126,000 glyphs) against Ghostscript's
# pdfwrite with -dNoOutputFonts, which outlines text too: the time of each (median of the runs)
# and the size of each output. The goals: no slower than gs, an output no larger than 1.5
# times its output.
#
# usage: bench/text_to_curves_vs_gs.sh [--driver PATH] [--runs N]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
driver="$here/../build/release/tools/tunsel-dev/tunsel-dev"
runs=3
while [[ $# -gt 0 ]]; do
  case "$1" in
    --driver) driver="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
[[ -x "$driver" ]] || { echo "no driver at $driver" >&2; exit 1; }
command -v gs >/dev/null || { echo "gs is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/text.pdf" <<'PY'
import sys
words = ("prepress proof separation overprint trapping bleed plate screen halftone dot gain "
         "registration spot process colour ink density paper stock imposition signature").split()
pages = []
seed = 7
def rnd(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed % n
for p in range(20):
    lines = [b"BT /F1 7 Tf 8.5 TL 20 820 Td"]
    for _ in range(92):
        text = ""
        while len(text) < 66:
            text += words[rnd(len(words))] + " "
        lines.append(b"(" + text[:68].encode() + b") '")
    lines.append(b"ET")
    pages.append(b"\n".join(lines))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
kids = []
for data in pages:
    objs.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data))
    content = len(objs)
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                b"/Resources << /Font << /F1 3 0 R >> >> >>" % content)
    kids.append(b"%d 0 R" % len(objs))
objs[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
out = bytearray(b"%PDF-1.7\n")
offs = []
for i, body in enumerate(objs, 1):
    offs.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
x = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offs)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
open(sys.argv[1], "wb").write(out)
PY

# shellcheck source=bench/median_time.sh
source "$here/median_time.sh"
seconds() {
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  echo "$(date +%s.%N) - $start" | bc
}

ours_times=()
gs_times=()
for ((i = 0; i < runs; i++)); do
  rm -f "$work/ours.pdf"
  ours_times+=("$(seconds "$driver" fix text-to-curves "$work/text.pdf" "$work/ours.pdf")")
  gs_times+=("$(seconds gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dNoOutputFonts \
    -sOutputFile="$work/gs.pdf" "$work/text.pdf")")
done
glyphs=$("$driver" fix text-to-curves "$work/text.pdf" --dry-run |
  python3 -c "import json,sys; print(sum(p['glyphs_outlined'] for p in json.load(sys.stdin)['pages']))")
ours=$(printf '%s\n' "${ours_times[@]}" | median_of)
theirs=$(printf '%s\n' "${gs_times[@]}" | median_of)
echo "glyphs outlined: $glyphs"
echo "tunsel-dev fix text-to-curves: ${ours} s, $(stat -c %s "$work/ours.pdf") bytes"
echo "gs pdfwrite -dNoOutputFonts: ${theirs} s, $(stat -c %s "$work/gs.pdf") bytes"
echo "time ratio: $(echo "scale=3; $ours / $theirs" | bc)"
echo "size ratio: $(echo "scale=3; $(stat -c %s "$work/ours.pdf") / $(stat -c %s "$work/gs.pdf")" | bc)"
