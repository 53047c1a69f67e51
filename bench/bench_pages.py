"""Writes the many-page PDFs of the driver comparisons: `bench_pages.py text OUT` the 20 dense
A4 text pages of text_vs_pdftotext.sh (the page of the text benchmarks: 90 lines of 100
characters of Helvetica at 7 points), `bench_pages.py coverage OUT` the 50 A4 pages of
coverage_vs_gs.sh (a grid of overlapping CMYK and spot fills, some overprinting, with a block of
text)."""
import sys


def write_pdf(path, objs):
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (n, objs[n].encode())
    size = max(objs) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    open(path, "wb").write(out)


def stream(content):
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)


def text_pages(pages=20):
    words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789 "
    content = "0 0 0 1 k BT /F1 7 Tf 8.4 TL 20 815 Td\n"
    for line in range(90):
        text = "".join(words[(line * 7 + i) % len(words)] for i in range(100))
        content += "(" + text + ") Tj T*\n"
    content += "ET\n"
    objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
            2: "<< /Type /Pages /Kids [%s] /Count %d >>" % (
                " ".join("%d 0 R" % (10 + i) for i in range(pages)), pages),
            3: stream(content),
            4: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
    for i in range(pages):
        objs[10 + i] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] "
                        "/Contents 3 0 R /Resources << /Font << /F1 4 0 R >> >> >>")
    return objs


def coverage_pages(pages=50):
    objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
            2: "<< /Type /Pages /Kids [%s] /Count %d >>" % (
                " ".join("%d 0 R" % (100 + 2 * i) for i in range(pages)), pages),
            3: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            4: "<< /Type /ExtGState /OP true /op true /OPM 1 >>",
            5: "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
               "/C1 [0 0.15 0.91 0.1] /N 1 >>]"}
    for p in range(pages):
        ops = []
        for row in range(12):
            for col in range(8):
                k = (p * 31 + row * 8 + col) % 7
                c = [(k * 0.13) % 1, (k * 0.29) % 1, (k * 0.41) % 1, (k * 0.07) % 1]
                x, y = 20 + col * 70, 40 + row * 62
                if k == 3:
                    ops.append("/Gold cs 0.8 scn %d %d 90 80 re f" % (x, y))
                elif k == 5:
                    ops.append("q /OP gs %.2f %.2f %.2f %.2f k %d %d 90 80 re f Q" % (*c, x, y))
                else:
                    ops.append("%.2f %.2f %.2f %.2f k %d %d 90 80 re f" % (*c, x, y))
        ops.append("0 0 0 1 k BT /F1 9 Tf 11 TL 40 780 Td")
        ops += ["(Page %d line %d of the coverage benchmark, ink on ink.) Tj T*" % (p + 1, i)
                for i in range(20)]
        ops.append("ET")
        objs[100 + 2 * p] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] "
                             "/Contents %d 0 R /Resources << /Font << /F1 3 0 R >> "
                             "/ExtGState << /OP 4 0 R >> /ColorSpace << /Gold 5 0 R >> >> >>"
                             % (101 + 2 * p))
        objs[101 + 2 * p] = stream("\n".join(ops))
    return objs


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    write_pdf(path, text_pages() if kind == "text" else coverage_pages())
