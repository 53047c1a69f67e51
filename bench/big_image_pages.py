"""A PDF of about SIZE_MB megabytes for the memory benchmark of the writing tools:
python3 big_image_pages.py OUT.pdf SIZE_MB.

Each A4 page is a solid cyan fill under one 1024 x 256 CMYK image of noise (1 MiB, stored
uncompressed, so the file is as large as its pixels) with a small soft mask, so that the
transparency check samples a background under every image."""
import os
import sys

W, H = 1024, 256


def main(path, size_mb):
    pages = max(1, int(size_mb * 1024 * 1024 // (W * H * 4)))
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}

    def add(number, body):
        offsets[number] = len(out)
        out.extend(b"%d 0 obj\n" % number + body + b"\nendobj\n")

    def stream(number, d, data):
        add(number, b"<< %s /Length %d >>\nstream\n" % (d, len(data)) + data + b"\nendstream")

    kids = []
    for i in range(pages):
        page, content, image, mask = 3 + 4 * i, 4 + 4 * i, 5 + 4 * i, 6 + 4 * i
        kids.append(b"%d 0 R" % page)
        add(page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents %d 0 R "
                  b"/Resources << /XObject << /Im %d 0 R >> >> >>" % (content, image))
        stream(content, b"", b"1 0 0 0 k 0 0 595.28 841.89 re f q 500 0 0 125 47 358 cm /Im Do Q")
        stream(image, b"/Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
                      b"/ColorSpace /DeviceCMYK /SMask %d 0 R" % (W, H, mask), os.urandom(W * H * 4))
        stream(mask, b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 "
                     b"/ColorSpace /DeviceGray", bytes([128] * 16))
    add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    add(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), pages))
    size = max(offsets) + 1
    xref = len(out)
    out.extend(b"xref\n0 %d\n0000000000 65535 f \n" % size)
    for number in range(1, size):
        out.extend(b"%010d 00000 n \n" % offsets[number])
    out.extend(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref))
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]))
