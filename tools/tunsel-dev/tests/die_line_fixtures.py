"""Writes the PDFs of the die-line tests:
    die_line_fixtures.py forms FILE   a 200 x 200 pt page drawing the form DieLine (a 30 pt
                                      square, stroked) at operations 5 and 9, moved 100 pt
                                      right for the second drawing, over a grey fill
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_objects import pdf, stream  # noqa: E402

if sys.argv[1] == "forms":
    # Operations: 0 q, 1-3 the grey fill, 4 q, 5 Do, 6 Q, 7 q, 8 cm, 9 Do, 10 Q.
    page = b"q 0.9 g 0 0 200 200 re f q /DieLine Do Q q 1 0 0 1 100 0 cm /DieLine Do Q Q"
    pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        b" /Resources << /XObject << /DieLine 5 0 R >> >> >>",
        stream(b"", page),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
               b"4 w 0 0 1 RG 20 20 30 30 re S"),
    ], sys.argv[2])
