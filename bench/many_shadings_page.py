#!/usr/bin/env python3
"""Writes a one-page PDF of many small axial shadings in a grid, as gradient-heavy artwork
exports them: each shading painted with sh inside its own clipped cell.

usage: many_shadings_page.py OUT.pdf [--count N] [--shared]

Every cell has a shading object of its own (distinct colours), or with --shared all cells
paint one shading object. DeviceCMYK, exponential functions, 8 x 8 pt cells, 70 a row.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "libs", "tunsel", "tests", "fixtures"))
from pdf_file import Pdf  # noqa: E402

COLUMNS = 70
CELL = 8


def shading(i):
    """A DeviceCMYK axial shading across a 7 x 7 pt cell, its colours taken from i."""
    c0 = [(i * 7 % 11) / 10, (i * 3 % 7) / 6, (i % 5) / 4, 0]
    c1 = [(i % 3) / 2, (i * 5 % 9) / 8, 1 - (i % 4) / 3, (i % 6) / 5]
    nums = lambda v: " ".join("%.4g" % x for x in v)  # noqa: E731
    return ("<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 7 7] /Extend [true true] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >> >>"
            % (nums(c0), nums(c1)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--count", type=int, default=3500)
    parser.add_argument("--shared", action="store_true")
    args = parser.parse_args()

    rows = (args.count + COLUMNS - 1) // COLUMNS
    width, height = COLUMNS * CELL, rows * CELL
    objects = 1 if args.shared else args.count
    pdf = Pdf(os.path.dirname(os.path.abspath(args.out)))
    pdf.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    names = " ".join("/S%d %d 0 R" % (k, 5 + k) for k in range(objects))
    pdf.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Shading << "
               "%s >> >> /Contents 4 0 R >>" % (width, height, names))
    cells = []
    for i in range(args.count):
        x, y = i % COLUMNS * CELL, i // COLUMNS * CELL
        cells.append("q 1 0 0 1 %d %d cm 0 0 7 7 re W n /S%d sh Q"
                     % (x, y, 0 if args.shared else i))
    pdf.stream(4, "", "\n".join(cells), flate=True)
    for k in range(objects):
        pdf.obj(5 + k, shading(k))
    pdf.write(os.path.basename(args.out))


if __name__ == "__main__":
    main()
