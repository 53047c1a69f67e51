#!/usr/bin/env bash
# The flatten of whole documents: 5 and 20 letter pages with a spot colour at 300 dpi, by our
# driver (`tunsel-dev fix flatten`, the whole machine) and by Ghostscript's pdfimage32 device
# (a PDF of raster images, one rendering thread), the median of RUNS runs of each, the ratio
# of our time to Ghostscript's, and the peak resident memory of one run of each (GNU time):
# ours should stay flat as pages are added, since band images are held compressed.
#
# usage: bench/flatten_pages.sh [BUILD_DIR]   (default build/release; needs gs and
# /usr/bin/time on PATH). TUNSEL_DEV=PATH times another driver; RUNS=N changes the 3.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
driver=${TUNSEL_DEV:-$build/tools/tunsel-dev/tunsel-dev}
runs=${RUNS:-3}
[[ -x $driver ]] || { echo "missing $driver (build first)" >&2; exit 1; }
command -v gs >/dev/null || { echo "gs is not on PATH" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 1; }
. "$repo/bench/median_time.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# COUNT letter pages, each with process fills, a spot fill overprinting them, a soft shape
# under 50 % opacity and forty thin strokes: vector art, which compresses well.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def stream(d, data):
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (d, len(data), data)
art = [b"0.6 0.2 0 0 k 36 400 540 350 re f",
       b"/Gold cs 1 scn /Over gs 100 100 400 500 re f",
       b"/Half gs 0 0.8 0.4 0 k 300 300 m 560 420 l 420 700 l h f"]
art += [b"0 0 0 1 K 0.5 w %d 50 m %d 740 l S" % (40 + 13 * i, 580 - 13 * i) for i in range(40)]
content = b"\n".join(art)
for count in (5, 20):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>"
            % (b" ".join(b"%d 0 R" % (5 + i) for i in range(count)), count),
            stream(b"", content),
            b"[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
            b"/C1 [0.1 0.5 0 0.2] /N 1 >>]"]
    objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
             b"/Resources << /ColorSpace << /Gold 4 0 R >> /ExtGState << /Over << /OP true "
             b"/op true /OPM 1 >> /Half << /ca 0.5 >> >> >> >>"] * count
    out = bytearray(b"%PDF-1.7\n")
    offs = []
    for i, body in enumerate(objs, 1):
        offs.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offs)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
    open("%s/letter-%d.pdf" % (work, count), "wb").write(out)
PY

# Peak resident set of one run, in MB.
peak_mb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }'
}

printf 'cores: %s\n' "$(nproc)"
printf '%-8s %9s %9s %7s %10s %10s\n' pages gs-s tunsel-s ratio gs-MB tunsel-MB
for count in 5 20; do
  pdf=$work/letter-$count.pdf
  gs_args=(-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfimage32 -r300 -sOutputFile="$work/gs.pdf" "$pdf")
  ours_args=(fix flatten "$pdf" "$work/ours.pdf" --dpi 300)
  g=$(median_time gs "${gs_args[@]}")
  t=$(median_time bash -c 'rm -f "$1"; shift; "$@"' _ "$work/ours.pdf" "$driver" "${ours_args[@]}")
  rm -f "$work/ours.pdf"
  gm=$(peak_mb gs "${gs_args[@]}")
  tm=$(peak_mb "$driver" "${ours_args[@]}")
  rm -f "$work/ours.pdf"
  printf '%-8s %9.3f %9.3f %7.2f %10s %10s\n' "$count" "$g" "$t" "$(echo "$t / $g" | bc -l)" "$gm" "$tm"
done
