"""Photo-like A4 pages for bench/add_bleed_bench.sh: python3 add_bleed_art.py OUT.pdf PAGES.

Each page is an A4 trim (MediaBox = TrimBox, no bleed) covered up to its edges by one CMYK image
of smooth waves with fine noise, 620 x 877 pixels (75 ppi), different on every page."""
import math
import random
import sys
import zlib


def image(seed, w, h):
    rnd = random.Random(seed)
    phases = [rnd.uniform(0, 6.3) for _ in range(8)]
    cols = []
    for x in range(w):
        cols.append((math.sin(x / 97.0 + phases[0]), math.sin(x / 41.0 + phases[1]),
                     math.sin(x / 173.0 + phases[2]), math.sin(x / 59.0 + phases[3])))
    out = bytearray()
    noise = bytes(rnd.getrandbits(3) for _ in range(w * 4 + 7))
    for y in range(h):
        ry = (math.sin(y / 83.0 + phases[4]), math.sin(y / 37.0 + phases[5]),
              math.sin(y / 151.0 + phases[6]), math.sin(y / 211.0 + phases[7]))
        off = (y * 13) % 7
        row = bytearray(w * 4)
        for x in range(w):
            c = cols[x]
            for k in range(4):
                v = 128 + 60 * c[k] + 50 * ry[k] + noise[off + x * 4 + k]
                row[x * 4 + k] = 0 if v < 0 else (255 if v > 255 else int(v))
        out += row
    return zlib.compress(bytes(out), 6)


def main(path, pages):
    w, h = 620, 877
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    first = image(1, w, h)
    for p in range(pages):
        page, content, img = 3 + 3 * p, 4 + 3 * p, 5 + 3 * p
        kids.append(b"%d 0 R" % page)
        objs[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] "
                      b"/Contents %d 0 R /Resources << /XObject << /Im %d 0 R >> >> >>"
                      % (content, img))
        body = b"q 595.276 0 0 841.89 0 0 cm /Im Do Q"
        objs[content] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body)
        # Pages share the waves but not the noise phase: the data differs, the cost does not.
        data = first if p == 0 else zlib.compress(zlib.decompress(first)[p * 4:] +
                                                  zlib.decompress(first)[:p * 4], 6)
        objs[img] = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                     b"/DeviceCMYK /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\n"
                     b"stream\n" % (w, h, len(data)) + data + b"\nendstream")
    objs[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), pages)
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (n, objs[n])
    xref = len(out)
    size = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    open(path, "wb").write(out)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
