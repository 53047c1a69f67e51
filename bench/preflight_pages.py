#!/usr/bin/python3
"""Writes the mixed A4 file of the preflight benchmarks: every page has process and spot
fills (some over 300 % ink), text in an unembedded font at several sizes (some of it small and
rich black), an RGB and a CMYK image of its own, hairlines and curves, a transparent fill and a
printing annotation.

usage: preflight_pages.py OUT.pdf [--pages N]
"""
import argparse
import os
import sys
import zlib

# The PDF writer of the test fixtures: numbered objects, the cross-reference table, trailer.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "libs",
                                "tunsel", "tests", "fixtures"))
from pdf_file import pdf_bytes  # noqa: E402


def stream(data, extra=b""):
    data = zlib.compress(data, 6)
    return b"<< /Length %d /Filter /FlateDecode%s >>\nstream\n" % (len(data), extra) + data + \
        b"\nendstream"


def image(seed, channels, space, size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            for c in range(channels):
                row.append((x * (c + 1) * 3 + y * 5 + seed * 17) % 256)
        rows.append(bytes(row))
    return stream(b"".join(rows), b" /Type /XObject /Subtype /Image /Width %d /Height %d"
                  b" /ColorSpace /%s /BitsPerComponent 8" % (size, size, space))


def content(page):
    ops = []
    for i in range(40):
        x = 40 + (i * 37 + page * 11) % 480
        y = 60 + (i * 53 + page * 7) % 700
        c, m, k = (i % 5) / 4, (i % 3) / 2, (i % 7) / 6
        ops.append("%.3f %.3f 0.6 %.3f k %d %d 40 28 re f" % (c, m, k, x, y))
    ops.append("1 1 1 1 k 0 0 595.28 120 re f")  # over the total-ink limit, to the edge
    ops.append("/Spot cs 0.8 scn 400 500 120 80 re f")
    ops.append("q /Half gs 0 1 0 0 k 100 400 200 150 re f Q")
    for i in range(30):
        ops.append("0 0 0 1 K %.2f w 50 %d m 545 %d l S" % (0.1 + (i % 4) * 0.3, 300 + i * 4,
                                                          310 + i * 4))
    for i in range(20):
        r = 20 + i * 3
        cx, cy = 300, 600
        k = 0.5523 * r
        ops.append("0 0.5 1 0 K 0.5 w %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c S"
                   % (cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r))
    ops.append("BT")
    for i, size in enumerate((7, 9, 11, 14, 24)):
        ops.append("0.6 0.5 0.5 1 k /F1 %d Tf 1 0 0 1 50 %d Tm (Preflight sample text %d) Tj"
                   % (size, 180 + i * 30, page))
    ops.append("ET")
    ops.append("q 150 0 0 150 60 620 cm /Rgb Do Q q 100 0 0 100 380 650 cm /Cmyk Do Q")
    return "\n".join(ops).encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--pages", type=int, default=50)
    args = parser.parse_args()
    objects = {}
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects[4] = b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.9 0.7 0.1] /N 1 >>"
    objects[5] = b"<< /Type /ExtGState /ca 0.5 >>"
    kids = []
    num = 6
    for p in range(args.pages):
        rgb, cmyk, cont, annot, page = num, num + 1, num + 2, num + 3, num + 4
        num += 5
        objects[rgb] = image(p, 3, b"DeviceRGB", 120)
        objects[cmyk] = image(p, 4, b"DeviceCMYK", 200)
        objects[cont] = stream(content(p))
        objects[annot] = b"<< /Type /Annot /Subtype /Square /Rect [500 760 560 800] /F 4 >>"
        objects[page] = (
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font"
            b" << /F1 3 0 R >> /ExtGState << /Half 5 0 R >> /ColorSpace << /Spot [/Separation"
            b" /PANTONE#20485#20C /DeviceCMYK 4 0 R] >> /XObject << /Rgb %d 0 R /Cmyk %d 0 R >>"
            b" >> /Contents %d 0 R /Annots [%d 0 R] >>" % (rgb, cmyk, cont, annot))
        kids.append(page)
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    with open(args.out, "wb") as f:
        f.write(pdf_bytes(objects))


if __name__ == "__main__":
    main()
