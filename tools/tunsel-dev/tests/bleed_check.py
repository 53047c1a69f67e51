"""Checks of the add-bleed test on Ghostscript's tiffsep planes, read as raw 8-bit gray files
(ImageMagick's `gray` format: 255 is no ink). One check a line on standard input, all run in
one process; every failure is printed and the exit status is 1 when any failed.

  same W H LIMIT A.raw B.raw          the mean |A - B| of ink is below LIMIT (0..255)
  edges W H B M PLANE.raw             per edge (the trim B pixels inside the rendered box), the
                                      mean ink of the M pixels outside against the M inside,
                                      within 10
  below W H X0 Y0 X1 Y1 LIMIT PLANE   the box's mean ink is below LIMIT
  above W H X0 Y0 X1 Y1 LIMIT PLANE   the box's mean ink is above LIMIT
Paths are the rest of the line, so they may hold spaces.
"""
import sys


def ink(path):
    return [255 - v for v in open(path, "rb").read()]


def box_mean(p, w, x0, y0, x1, y1):
    total = 0
    for y in range(y0, y1):
        row = y * w
        total += sum(p[row + x0:row + x1])
    return total / max(1, (x1 - x0) * (y1 - y0))


def check(line):
    words = line.split(" ")
    mode, w, h = words[0], int(words[1]), int(words[2])
    if mode == "same":
        limit = float(words[3])
        a_path, b_path = " ".join(words[4:]).split(" | ")
        a, b = ink(a_path), ink(b_path)
        if len(a) != len(b):
            return "sizes differ"
        mean = sum(abs(x - y) for x, y in zip(a, b)) / len(a)
        return None if mean < limit else "mean difference %.3f" % mean
    if mode in ("below", "above"):
        x0, y0, x1, y1 = (int(v) for v in words[3:7])
        limit = float(words[7])
        m = box_mean(ink(" ".join(words[8:])), w, x0, y0, x1, y1)
        ok = m < limit if mode == "below" else m > limit
        return None if ok else "mean %.1f" % m
    b, m = int(words[3]), int(words[4])
    p = ink(" ".join(words[5:]))
    x0, y0, x1, y1 = b, b, w - b, h - b
    pairs = {
        "top": ((x0, y0 - m, x1, y0), (x0, y0, x1, y0 + m)),
        "bottom": ((x0, y1, x1, y1 + m), (x0, y1 - m, x1, y1)),
        "left": ((x0 - m, y0, x0, y1), (x0, y0, x0 + m, y1)),
        "right": ((x1, y0, x1 + m, y1), (x1 - m, y0, x1, y1)),
    }
    bad = []
    for name, (outer, inner) in pairs.items():
        a, c = box_mean(p, w, *outer), box_mean(p, w, *inner)
        if abs(a - c) > 10:
            bad.append("%s: bleed %.1f, trim %.1f" % (name, a, c))
    return "; ".join(bad) or None


failed = False
for line in sys.stdin.read().splitlines():
    if not line.strip():
        continue
    problem = check(line)
    if problem:
        print("FAIL: %s: %s" % (line, problem))
        failed = True
sys.exit(1 if failed else 0)
