#!/usr/bin/env bash
# End-to-end test of `tunsel-dev fill-band`: the mirror fill's rows, the gate's fall-backs,
# exact copies on a busy texture whatever the thread count, a tilted bar continued at its
# angle, the features bytes with and without a profile, and the refusals.
set -euo pipefail
dev="$1"
icc="${TUNSEL_ICC_DIR:-/usr/share/color/icc}"  # the profiles scripts/setup.sh installs
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$dev" "$icc" "$work" <<'PY'
import json, math, os, random, subprocess, sys

dev, icc, work = sys.argv[1:4]
failures = []
known_path, band_path, feat_path = (os.path.join(work, n) for n in ("known", "band", "features"))

def fill(data, w, d, c, a, *extra):
    with open(known_path, "wb") as f:
        f.write(bytes(data))
    for p in (band_path, feat_path):
        if os.path.exists(p):
            os.remove(p)
    r = subprocess.run([dev, "fill-band", known_path, "--width", str(w), "--rows", str(d),
                        "--channels", str(c), "--band", str(a), "--out", band_path, *extra],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return None, json.loads(r.stderr)["error"]
    report = json.loads(r.stdout)
    with open(band_path, "rb") as f:
        band = f.read()
    if report["bytes"] != len(band) or len(band) != w * a * c:
        failures.append(f"band of {len(band)} bytes, report {report}")
    return band, report

def check(cond, what):
    if not cond:
        failures.append(what)

def rows_of(band, w, c):
    return [band[k:k + w * c] for k in range(0, len(band), w * c)]

# Mirror fill: known row y holds y in every byte.
def striped(w, d, c):
    return [y for y in range(d) for _ in range(w * c)]

band, rep = fill(striped(5, 3, 4), 5, 3, 4, 7, "--method", "mirror")
check([r[0] for r in rows_of(band, 5, 4)] == [0, 0, 1, 2, 2, 1, 0], f"mirror of 3 rows: {band[:20]}")
check(rep["method"] == "mirror" and rep["mirror_gate"] == 0, f"mirror report {rep}")
band, _ = fill(striped(5, 1, 4), 5, 1, 4, 4, "--method", "mirror")
check(set(band) == {0}, "one known row repeats")
band, rep = fill(striped(5, 3, 4), 5, 3, 4, 0, "--method", "mirror")
check(band == b"" and rep["bytes"] == 0, "a band of 0 rows is an empty file")

# The gate mirrors when its test has too little room (J = 6 < 7), and so does synthesis on a
# width of 2r or less.
rng = random.Random(4)
noise = [rng.randrange(256) for _ in range(40 * 10 * 4)]
mirror, _ = fill(noise, 40, 10, 4, 4, "--method", "mirror")
gated, rep = fill(noise, 40, 10, 4, 4)
check(gated == mirror and rep["mirror_gate"] == 1, "10 known rows under a band of 4 are mirrored")
narrow = [rng.randrange(256) for _ in range(6 * 20 * 4)]
mirror, _ = fill(narrow, 6, 20, 4, 5, "--method", "mirror")
nogate, rep = fill(narrow, 6, 20, 4, 5, "--no-gate")
check(nogate == mirror and rep["mirror_gate"] == 0, "a 6-column image is mirrored")

# A uniform image gives a uniform band.
band, _ = fill([10, 200, 30, 0, 90] * (50 * 30), 50, 30, 5, 9, "--spot", "Orange=0,0.6,1,0")
check(band == bytes([10, 200, 30, 0, 90] * (50 * 9)), "uniform band")

# A busy 5-ink texture: every band pixel is a known pixel, gate on and off; the same bytes on
# a second run and on one thread against eight.
w, d, c, a = 160, 48, 5, 12
tex = []
for y in range(d):
    for x in range(w):
        tex += [(x * 3 + rng.randrange(40)) % 256, (y * 9 + rng.randrange(30)) % 256,
                rng.randrange(128), 230 if ((x + 2 * y) // 7) % 4 == 0 else rng.randrange(16),
                200 if (x // 19) % 3 == 1 else 0]
known_pixels = {bytes(tex[k:k + c]) for k in range(0, len(tex), c)}
spot = ["--spot", "Green=0.8,0,1,0.1"]
for gate in ([], ["--no-gate"]):
    first, _ = fill(tex, w, d, c, a, *spot, *gate)
    strangers = sum(first[k:k + c] not in known_pixels for k in range(0, len(first), c))
    check(strangers == 0, f"{strangers} band pixels are no known pixel {gate}")
    again, _ = fill(tex, w, d, c, a, *spot, *gate)
    one, _ = fill(tex, w, d, c, a, *spot, *gate, "--threads", "1")
    eight, _ = fill(tex, w, d, c, a, *spot, *gate, "--threads", "8")
    check(first == again == one == eight, f"bytes differ between runs or thread counts {gate}")

# An 8-column black bar on cyan, one column further from x0 in every known row, goes on at
# its angle: in band row t from the edge it starts at x0 - t.
w, d, a, x0 = 64, 24, 8, 28
bar = []
for y in range(d):
    for x in range(w):
        bar += [255, 0, 0, 255 if x0 + y <= x < x0 + y + 8 else 0]
band, _ = fill(bar, w, d, 4, a)
for t in range(1, a + 1):
    row = rows_of(band, w, 4)[a - t]
    black = [x for x in range(w) if row[x * 4 + 3] == 255]
    check(black[:8] == list(range(x0 - t, x0 - t + 8)), f"band row {t} from the edge: black at {black}")

# Features without a profile: 100 % K, 100 % C, paper, and a spot equivalent to magenta.
px = [0, 0, 0, 255, 0,  255, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 255,  0, 255, 0, 0, 0]
fill(px, 5, 1, 5, 1, "--spot", "Rhodamine=0,1,0,0", "--method", "mirror", "--features-out", feat_path)
feats = open(feat_path, "rb").read()
check(list(feats[:9]) == [0, 128, 128, 232, 80, 114, 255, 128, 128], f"feature bytes {list(feats)}")
check(feats[9:12] == feats[12:15], "a spot like magenta has magenta's features")

def formula(cmyk):
    k = cmyk[3] / 255
    rgb = [round((1 - k) * ((1 - v / 255) * 255)) for v in cmyk[:3]]
    lin = [(v / 255) / 12.92 if v / 255 <= 0.04045 else (((v / 255) + 0.055) / 1.055) ** 2.4 for v in rgb]
    X = (0.4124564 * lin[0] + 0.3575761 * lin[1] + 0.1804375 * lin[2]) / 0.95047
    Y = 0.2126729 * lin[0] + 0.7151522 * lin[1] + 0.072175 * lin[2]
    Z = (0.0193339 * lin[0] + 0.119192 * lin[1] + 0.9503041 * lin[2]) / 1.08883
    f = lambda t: t ** (1 / 3) if t > 0.008856451679035631 else (903.2962962962963 * t + 16) / 116
    L, A, B = 116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))
    return [min(255, max(0, round(v))) for v in (L * 2.55, A + 128, B + 128)]

rand = [rng.randrange(256) for _ in range(64 * 4)]
fill(rand, 8, 8, 4, 0, "--method", "mirror", "--features-out", feat_path)
feats = open(feat_path, "rb").read()
worst = max(abs(feats[p * 3 + i] - formula(rand[p * 4:p * 4 + 4])[i]) for p in range(64) for i in range(3))
check(worst <= 1, f"random pixels differ from the formula by {worst}")

# Through Ghostscript's default CMYK profile a press black is not pitch black; an RGB profile
# is refused.
profile = os.path.join(icc, "ghostscript", "default_cmyk.icc")
if os.path.exists(profile):
    fill([0, 0, 0, 255], 1, 1, 4, 1, "--cmyk-profile", profile, "--features-out", feat_path)
    L = open(feat_path, "rb").read()[0] / 2.55
    check(L > 5, f"100 % K through the profile has L* {L}")
srgb = os.path.join(icc, "sRGB.icc")
if os.path.exists(srgb):
    band, err = fill([0] * 16, 2, 2, 4, 1, "--cmyk-profile", srgb)
    check(band is None and err["code"] == "invalid-profile"
          and err["message"].startswith("Cannot use the CMYK profile: "), f"sRGB profile: {err}")
    check(not os.path.exists(band_path), "no band after a refusal")

# Refusals: a size other than W x D x C, fewer than 4 channels, spots that do not match the
# channels, an image over the bleed's band budget.
for data, args in (([0] * 15, ["--width", "2", "--rows", "2", "--channels", "4"]),
                   ([0] * 6, ["--width", "1", "--rows", "2", "--channels", "3"]),
                   ([0] * 10, ["--width", "1", "--rows", "2", "--channels", "5"]),
                   ([0] * 8, ["--width", "1", "--rows", "2", "--channels", "4", "--spot", "X=0,0,0,1"]),
                   ([0] * 8, ["--width", "1", "--rows", "2", "--channels", "4", "--band", "8388607"])):
    with open(known_path, "wb") as f:
        f.write(bytes(data))
    cmd = [dev, "fill-band", known_path, "--out", band_path, *args]
    if "--band" not in args:
        cmd += ["--band", "1"]
    r = subprocess.run(cmd, capture_output=True, text=True)
    ok = r.returncode == 1 and json.loads(r.stderr)["error"]["code"] == "invalid-option"
    check(ok and not os.path.exists(band_path), f"not refused as invalid-option: {args} {r.stderr}")

for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
