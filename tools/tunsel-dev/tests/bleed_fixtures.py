"""Small PDFs for the add-bleed test: python3 bleed_fixtures.py OUTDIR writes each of them."""
import os
import sys
import zlib


def stream(d, data, compress=False):
    if compress:
        data = zlib.compress(data)
        d += b" /Filter /FlateDecode"
    return b"<< %s /Length %d >>\nstream\n%s\nendstream" % (d, len(data), data)


def pdf(objs, path, version=b"1.4", extra_trailer=b""):
    out = bytearray(b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n")
    offs = []
    for i, body in enumerate(objs, 1):
        offs.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i, body)
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for o in offs:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objs) + 1, extra_trailer, x)
    open(path, "wb").write(out)


def pages(path, page_entries, contents, resources=b"", extra=(), version=b"1.4",
          catalog=b"", extra_trailer=b""):
    """Pages 3.. each with its content stream after them; `extra` objects follow."""
    n = len(page_entries)
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(n))
    objs = [b"<< /Type /Catalog /Pages 2 0 R %s>>" % catalog,
            b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, e in enumerate(page_entries):
        objs.append(b"<< /Type /Page /Parent 2 0 R %s /Contents %d 0 R /Resources << %s >> >>"
                    % (e, 3 + n + i, resources))
    for c in contents:
        objs.append(stream(b"", c, compress=True))
    pdf(objs + list(extra), path, version, extra_trailer)


PANTONE = b"/ColorSpace << /P185 %d 0 R >> /Shading << /G %d 0 R >>"


def art(path, media=b"[0 0 204 136]", entries=b"", count=1):
    """204 x 136 pt: a CMYK gradient over the page, a PANTONE 185 C stripe, a K stripe on top."""
    content = (b"q /G sh Q\n"
               b"q /P185 cs 1 scn 60 0 30 136 re f Q\n"
               b"q 0 0 0 1 k 0 116 204 20 re f Q\n")
    first_extra = 3 + 2 * count
    spot = (b"[/Separation /PANTONE#20185#20C /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
            b"/C0 [0 0 0 0] /C1 [0 0.8 0.76 0.05] /N 1 >>]")
    shading = (b"<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 204 0] "
               b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0.2 1 0] "
               b"/N 1 >> /Extend [true true] >>")
    pages(path, [b"/MediaBox %s %s" % (media, entries)] * count, [content] * count,
          PANTONE % (first_extra, first_extra + 1), [spot, shading])


def k_beyond_left(path):
    """Trim 20..224 x 0..136 inside a MediaBox 0..224: K art in the 20 pt beyond the left
    trim, magenta inside it."""
    content = (b"q 0 0 0 1 k 0 0 20 136 re f Q\n"
               b"q 0 1 0 0 k 20 0 204 136 re f Q\n")
    pages(path, [b"/MediaBox [0 0 224 136] /TrimBox [20 0 224 136]"], [content])


def wide_bleed(path):
    """A BleedBox 5 mm beyond the trim, MediaBox and CropBox around it."""
    content = b"q 0 0 0 1 k 0 0 300 300 re f Q\n"
    pages(path, [b"/MediaBox [0 0 300 300] /CropBox [0 0 300 300] /TrimBox [50 50 250 250] "
                 b"/BleedBox [35 35 265 265]"], [content])


def annotations(path):
    """A DeviceRGB page group with a 50 % square and three annotations: a printing stamp
    (F 4), a screen-only note (F 0) and a hidden one (F 2)."""
    content = b"q /A gs 1 0 0 rg 40 40 100 60 re f Q\n"
    stamp = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Resources << >>",
                   b"0 0 1 rg 0 0 40 20 re f")
    screen = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 30 10] /Resources << >>",
                    b"0 1 0 rg 0 0 30 10 re f")
    hidden = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 30 10] /Resources << >>",
                    b"1 1 0 rg 0 0 30 10 re f")
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 204 136] /Contents 4 0 R "
            b"/Group << /S /Transparency /CS /DeviceRGB /I false /K false >> "
            b"/Resources << /ExtGState << /A << /ca 0.5 /CA 0.5 >> >> >> "
            b"/Annots [5 0 R 6 0 R 7 0 R] >>",
            stream(b"", content),
            b"<< /Type /Annot /Subtype /Stamp /Rect [120 80 160 100] /F 4 /AP << /N 8 0 R >> >>",
            b"<< /Type /Annot /Subtype /Square /Rect [10 10 40 20] /F 0 /AP << /N 9 0 R >> >>",
            b"<< /Type /Annot /Subtype /Square /Rect [150 10 180 20] /F 2 /AP << /N 10 0 R >> >>",
            stamp, screen, hidden]
    pdf(objs, path)


def rotated(path, entries):
    pages(path, [b"/MediaBox [0 0 100 80] " + entries], [b"0 0 0 1 k 0 0 100 80 re f\n"])


def spots(path, n):
    """n spot colours besides the process inks, each painting one stripe."""
    res = b" ".join(b"/S%d %d 0 R" % (i, 5 + i) for i in range(n))
    content = b"".join(b"/S%d cs 1 scn %d 0 2 80 re f\n" % (i, 2 * i) for i in range(n))
    extra = [b"[/Separation /Spot%d /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
             b"/C1 [0 0 0 1] /N 1 >>]" % i for i in range(n)]
    pages(path, [b"/MediaBox [0 0 100 80]"], [content], b"/ColorSpace << %s >>" % res, extra)


def main(out):
    os.makedirs(out, exist_ok=True)
    art(os.path.join(out, "art.pdf"))
    art(os.path.join(out, "art2.pdf"), count=2)
    k_beyond_left(os.path.join(out, "k_left.pdf"))
    wide_bleed(os.path.join(out, "wide_bleed.pdf"))
    annotations(os.path.join(out, "annotations.pdf"))
    rotated(os.path.join(out, "rotate90.pdf"), b"/Rotate 90")
    rotated(os.path.join(out, "user_unit2.pdf"), b"/UserUnit 2")
    spots(os.path.join(out, "spots28.pdf"), 28)
    spots(os.path.join(out, "spots29.pdf"), 29)
    open(os.path.join(out, "not.pdf"), "wb").write(b"hello, not a PDF\n")
    # Encrypted with the empty user password (RC4 40-bit; the content is never read).
    pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
         b"<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 "
         b"/O <28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A> "
         b"/U <28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A> >>"],
        os.path.join(out, "encrypted.pdf"),
        extra_trailer=b"/Encrypt 4 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                      b"<00112233445566778899AABBCCDDEEFF>] ")


if __name__ == "__main__":
    main(sys.argv[1])
