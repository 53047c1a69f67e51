#!/usr/bin/env bash
# End-to-end test of `tunsel-dev ink`: the simple formula with its warning, agreement with
# Little CMS's own calculator through an output profile, spot colours, and refused options.
set -euo pipefail
dev="$1"
icc="${TUNSEL_ICC_DIR:-/usr/share/color/icc}"  # the profiles scripts/setup.sh installs

python3 - "$dev" "$icc/ghostscript/default_cmyk.icc" <<'PY'
import json, os, shutil, subprocess, sys

dev, profile = sys.argv[1], sys.argv[2]
failures = []

def ink(*args):
    r = subprocess.run([dev, "ink", *args], capture_output=True, text=True)
    return r.returncode, (json.loads(r.stdout) if r.returncode == 0 else None)

def expect(args, inks, warnings=()):
    rc, d = ink(*args)
    if rc != 0 or list(d["inks"].items()) != list(inks.items()) or d["warnings"] != list(warnings):
        failures.append(f"{args}: got {d}, want inks {inks} warnings {list(warnings)}")

expect(["--space", "DeviceRGB", "1", "0", "0"],
       {"Cyan": 0, "Magenta": 1, "Yellow": 1, "Black": 0}, ["naive-rgb-conversion"])
expect(["--space", "DeviceGray", "0.25"], {"Cyan": 0, "Magenta": 0, "Yellow": 0, "Black": 0.75})
expect(["--space", "DeviceCMYK", "1.2", "-0.1", "0.5"], {"Cyan": 1, "Magenta": 0, "Yellow": 0.5, "Black": 0})
expect(["--space", "Separation", "--spot", "PANTONE 185 C", "0.5"], {"PANTONE 185 C": 0.5})
expect(["--space", "DeviceN", "--spot", "Cyan", "--spot", "Spot1", "0.2", "0.7"], {"Cyan": 0.2, "Spot1": 0.7})
expect(["--space", "Separation", "--spot", "All", "0.4"],
       {"Cyan": 0.4, "Magenta": 0.4, "Yellow": 0.4, "Black": 0.4})

# Through the output profile each grid colour agrees with transicc (relative colorimetric;
# it reads RGB as 0..255 and prints CMYK as 0..100) within 1/1000.
if shutil.which("transicc") and os.path.exists(profile):
    grid = [(0, 0, 0), (1, 1, 1), (1, 0, 0), (0, 1, 0), (0, 0, 1), (0.25, 0.5, 0.75),
            (0.5, 0.5, 0.5), (0.875, 0.125, 0.40625)]
    text = "".join(f"{r * 255:.6f} {g * 255:.6f} {b * 255:.6f}\n" for r, g, b in grid)
    ref = subprocess.run(["transicc", "-i", "*sRGB", "-o", profile, "-t", "1", "-n"],
                         input=text, capture_output=True, text=True).stdout.split("\n")
    ref = [[float(v) / 100 for v in line.split()] for line in ref if len(line.split()) == 4]
    if len(ref) != len(grid):
        failures.append(f"transicc gave {len(ref)} colours for {len(grid)}")
    for rgb, want in zip(grid, ref):
        rc, d = ink("--space", "DeviceRGB", "--cmyk-profile", profile, *map(str, rgb))
        got = [d["inks"][n] for n in ("Cyan", "Magenta", "Yellow", "Black")] if d else None
        if not got or d["warnings"] or any(abs(g - w) > 1e-3 for g, w in zip(got, want)):
            failures.append(f"profile conversion of {rgb}: got {got}, transicc {want}")

# Refusals: unknown space, missing --space, a value that is no number, a Separation without
# its name, a missing profile.
for args in (["--space", "Bogus", "1"], ["1", "0", "0"], ["--space", "DeviceRGB", "x"],
             ["--space", "Separation", "1"],
             ["--space", "DeviceRGB", "--cmyk-profile", "/nonexistent.icc", "1", "0", "0"]):
    if ink(*args)[0] == 0:
        failures.append(f"accepted: {args}")

for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
echo "ink: ok"
