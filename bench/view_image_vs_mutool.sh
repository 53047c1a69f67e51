#!/usr/bin/env bash
# The viewer's whole-page image of an A4 CMYK page requested at 300 dpi (which the viewer
# caps near 203 dpi, about four million pixels) against `mutool draw -r 203` of the same page:
# the median wall time of 5 runs of each (process start, reading and recording included, no
# image file written on either side), and the ratio ours / mutool (the goal: at most 1.0).
#
# usage: bench/view_image_vs_mutool.sh [BUILD_DIR]   (default build/release; needs mutool)
# TUNSEL_DEV=PATH times another driver; RUNS=N changes the 5.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
driver=${TUNSEL_DEV:-$build/tools/tunsel-dev/tunsel-dev}
runs=${RUNS:-5}
[[ -x $driver ]] || { echo "missing $driver (build first)" >&2; exit 1; }
command -v mutool >/dev/null || { echo "mutool is not on PATH" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An A4 page in DeviceCMYK: overlapping filled and stroked curves and rectangles in many
# tints, the kind of vector artwork a flyer carries.
python3 - "$work/a4.pdf" "$repo/libs/tunsel/tests/fixtures" <<'PY'
import random, sys
sys.path.insert(0, sys.argv[2])
from pdf_file import page_objects, pdf_bytes
random.seed(7)
ops = []
for i in range(1500):
    c, m, y, k = (round(random.random(), 3) for _ in range(4))
    x, yy = random.uniform(0, 595), random.uniform(0, 842)
    r = random.uniform(4, 60)
    if i % 3 == 0:
        ops.append(f"{c} {m} {y} {k} k {x:.2f} {yy:.2f} {r:.2f} {r*0.6:.2f} re f")
    else:
        a = r * 0.5523
        ops.append(f"{c} {m} {y} {k} K {c} {m} {y} {k} k {random.uniform(0.3, 3):.2f} w "
                   f"{x+r:.2f} {yy:.2f} m {x+r:.2f} {yy+a:.2f} {x+a:.2f} {yy+r:.2f} {x:.2f} {yy+r:.2f} c "
                   f"{x-a:.2f} {yy+r:.2f} {x-r:.2f} {yy+a:.2f} {x-r:.2f} {yy:.2f} c "
                   f"{x-r:.2f} {yy-a:.2f} {x-a:.2f} {yy-r:.2f} {x:.2f} {yy-r:.2f} c "
                   f"{x+a:.2f} {yy-r:.2f} {x+r:.2f} {yy-a:.2f} {x+r:.2f} {yy:.2f} c " +
                   ("B" if i % 2 else "f"))
content = "\n".join(ops).encode()
stream = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
open(sys.argv[1], "wb").write(pdf_bytes(page_objects(stream, media_box=b"0 0 595.28 841.89")))
PY

# shellcheck source=bench/median_time.sh
source "$repo/bench/median_time.sh"

"$driver" view-image "$work/a4.pdf" --dpi 300 >"$work/ours.json"
read -r dpi record render < <(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d["dpi"], d["record_ms"], d["render_ms"])' "$work/ours.json")
ours=$(median_time "$driver" view-image "$work/a4.pdf" --dpi 300)
theirs=$(median_time mutool draw -q -r 203 "$work/a4.pdf")
printf 'cores: %s\n' "$(nproc)"
printf 'page: A4 CMYK vector art, requested 300 dpi, rendered at %.1f dpi\n' "$dpi"
printf 'one run of ours: record %.0f ms, render %.0f ms\n' "$record" "$render"
printf '%-10s %9s\n' tunsel "$ours" mutool "$theirs"
printf 'ratio tunsel / mutool: %.2f (goal: at most 1.0)\n' "$(echo "$ours / $theirs" | bc -l)"
