"""Writes the sources of the sticker tests:
    sticker_fixtures.py design FILE W_MM H_MM [BLEED_MM [INTENT]]
        a page whose TrimBox is W x H mm, its MediaBox and BleedBox BLEED_MM wider on every
        side, filled cyan over the bleed and black inside; INTENT names an output intent
        (OutputConditionIdentifier, and the bytes of its profile stream)
    sticker_fixtures.py diecut FILE   a 60 x 40 mm page filled yellow with a red die line in
                                      /OC /CutContour: a rectangle 5 mm in from the edges
    sticker_fixtures.py png FILE W H DPI   an RGB PNG of W x H pixels, red, stating DPI
"""
import os, struct, sys, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_objects import pdf, stream  # noqa: E402

MM = 72 / 25.4

def n(v):
    return b"%.4f" % v

def design(path, w, h, bleed=0.0, intent=None):
    b = bleed * MM
    tw, th = w * MM, h * MM
    mw, mh = tw + 2 * b, th + 2 * b
    content = b"0 1 1 0 k 0 0 %s %s re f 0 0 0 1 k %s %s %s %s re f" % (
        n(mw), n(mh), n(b), n(b), n(tw), n(th))
    catalog = b"<< /Type /Catalog /Pages 2 0 R"
    if intent:
        catalog += b" /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX" \
                   b" /OutputConditionIdentifier (%s) /DestOutputProfile 5 0 R >>]" % intent.encode()
    catalog += b" >>"
    objs = [
        catalog,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /BleedBox [0 0 %s %s]"
        b" /TrimBox [%s %s %s %s] /Contents 4 0 R >>" % (
            n(mw), n(mh), n(mw), n(mh), n(b), n(b), n(b + tw), n(b + th)),
        stream(b"", content),
    ]
    if intent:
        objs.append(stream(b"/N 4", b"profile " + intent.encode()))
    pdf(objs, path)

def diecut(path):
    w, h = 60 * MM, 40 * MM
    i = 5 * MM
    content = b"1 1 0 0 k 0 0 %s %s re f /OC /CutContour BDC 1 0 0 RG 1 w %s %s %s %s re S EMC" % (
        n(w), n(h), n(i), n(i), n(w - 2 * i), n(h - 2 * i))
    pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Contents 4 0 R"
        b" /Resources << /Properties << /CutContour 5 0 R >> >> >>" % (n(w), n(h)),
        stream(b"", content),
        b"<< /Type /OCG /Name (CutContour) >>",
    ], path)

def png(path, w, h, dpi):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\xff\x00\x00" * w for _ in range(h))
    ppm = round(dpi / 0.0254)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    data += chunk(b"pHYs", struct.pack(">IIB", ppm, ppm, 1))
    data += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)

kind = sys.argv[1]
if kind == "design":
    design(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]),
           float(sys.argv[5]) if len(sys.argv) > 5 else 0.0,
           sys.argv[6] if len(sys.argv) > 6 else None)
elif kind == "diecut":
    diecut(sys.argv[2])
elif kind == "png":
    png(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
