"""Writes the PDFs of the die-line tests:
    die_line_fixtures.py forms FILE   a 200 x 200 pt page drawing the form DieLine (a 30 pt
                                      square, stroked) at operations 5 and 9, moved 100 pt
                                      right for the second drawing, over a grey fill
"""
import sys

def write_pdf(path, objs):
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open(path, "wb").write(out)

def stream(dict_entries, data):
    return b"<< %s /Length %d >>\nstream\n" % (dict_entries, len(data)) + data + b"\nendstream"

if sys.argv[1] == "forms":
    # Operations: 0 q, 1-3 the grey fill, 4 q, 5 Do, 6 Q, 7 q, 8 cm, 9 Do, 10 Q.
    page = b"q 0.9 g 0 0 200 200 re f q /DieLine Do Q q 1 0 0 1 100 0 cm /DieLine Do Q Q"
    write_pdf(sys.argv[2], [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        b" /Resources << /XObject << /DieLine 5 0 R >> >> >>",
        stream(b"", page),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
               b"4 w 0 0 1 RG 20 20 30 30 re S"),
    ])
