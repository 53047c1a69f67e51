"""Writes a one-page PDF for the driver tests and benchmarks:
    one_page_pdf.py FILE MEDIABOX CONTENT [flate]
CONTENT may hold \\n for line ends, or be "@repeat N TEXT" for N copies of TEXT; with a
fourth argument the content stream is Flate-compressed.
"""
import sys, zlib
path, box, content = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
content = content.replace(b"\\n", b"\n")
flate = len(sys.argv) > 4
if content.startswith(b"@repeat "):
    _, n, op = content.split(b" ", 2)
    content = op * int(n)
data = zlib.compress(content, 9) if flate else content
filt = b" /Filter /FlateDecode" if flate else b""
objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [" + box + b"] /Contents 4 0 R >>",
    b"<< /Length %d%s >>\nstream\n" % (len(data), filt) + data + b"\nendstream",
]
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
