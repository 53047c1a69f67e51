"""Compares ink planes given as raw 8-bit gray files (as ImageMagick writes them with the
`gray` format), with a one-pixel edge tolerance: each pixel of A counts the smallest
difference to the 3 x 3 pixels around the same place in B. Prints one line per pair, "NAME
MEAN" with the mean of those differences on the 0..255 scale, and exits 1 when a pair's
sizes differ or its mean reaches LIMIT.

usage: python3 plane_compare.py WIDTH HEIGHT LIMIT NAME A.raw B.raw [NAME A.raw B.raw ...]
"""
import sys


def mean_difference(a, b, w, h):
    total = 0
    for i in range(w * h):
        d = abs(a[i] - b[i])
        if d == 0:
            continue
        y, x = divmod(i, w)
        for ny in range(max(0, y - 1), min(h, y + 2)):
            row = ny * w
            for nx in range(max(0, x - 1), min(w, x + 2)):
                d = min(d, abs(a[i] - b[row + nx]))
        total += d
    return total / (w * h)


def main():
    w, h, limit = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    args = sys.argv[4:]
    ok = True
    for k in range(0, len(args), 3):
        name, a, b = args[k:k + 3]
        a, b = open(a, "rb").read(), open(b, "rb").read()
        if len(a) != w * h or len(b) != w * h:
            print("%s sizes differ: %d and %d bytes for %d x %d" % (name, len(a), len(b), w, h))
            ok = False
            continue
        mean = mean_difference(a, b, w, h)
        print("%s %.4f" % (name, mean))
        ok = ok and mean < limit
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
