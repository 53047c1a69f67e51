"""Writes an A4 PDF of many pages that share one content stream, for the tests that need a
tool call that runs for a while:  many_pages_pdf.py FILE PAGES
Each page is covered by a CMYK axial shading with process rectangles and a spot colour over
it, so every page renders every plane."""
import sys

from pdf_objects import pdf, stream

path, count = sys.argv[1], int(sys.argv[2])
content = (b"/Sh1 sh\n"
           b"0.2 0.9 0 0.1 k 40 40 200 300 re f\n"
           b"/CS0 cs 1 scn 300 400 250 350 re f\n"
           b"0 0 0 1 k 60 600 480 150 re f\n")
first_page = 5
kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(count))
objs = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count),
    stream(b"", content),
    b"<< /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 595 842] "
    b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0.6 1 0.2] /N 1 >> "
    b"/Extend [true true] >> >> "
    b"/ColorSpace << /CS0 [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
    b"/C0 [0 0 0 0] /C1 [0 0.2 0.8 0.1] /N 1 >>] >> >>",
]
for _ in range(count):
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 4 0 R "
                b"/Contents 3 0 R >>")
pdf(objs, path)
