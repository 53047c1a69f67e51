"""Writes the PDFs of grommet_test.sh into the folder given as the only argument.

Each file is small and shows one fact of the grommet inspection or planning: frame boxes, page
sizes, versions, output intents, signatures, rotations and open content.
"""
import os
import sys

MM = 72 / 25.4


def box(w_mm, h_mm):
    return "[0 0 %.4f %.4f]" % (w_mm * MM, h_mm * MM)


def pdf_bytes(objects, header="1.7", trailer=""):
    """objects: dict number -> body text. A classic table; free entries for missing numbers."""
    out = bytearray(b"%%PDF-%s\n%%\xe2\xe3\xcf\xd3\n" % header.encode())
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (num, objects[num].encode("latin-1"))
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, trailer.encode(), xref)
    return bytes(out)


def stream(entries, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (entries, len(data), data)


def document(pages, catalog="", extra=None, header="1.7", content="0 0 m 10 10 l S"):
    """pages: the entries of each page dictionary (its boxes, rotation...)."""
    objects = {}
    kids = []
    for i, entries in enumerate(pages):
        num = 3 + 2 * i
        kids.append("%d 0 R" % num)
        objects[num] = "<< /Type /Page /Parent 2 0 R %s /Contents %d 0 R >>" % (entries, num + 1)
        objects[num + 1] = stream("", content)
    objects[1] = "<< /Type /Catalog /Pages 2 0 R %s >>" % catalog
    objects[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(pages))
    objects.update(extra or {})
    return pdf_bytes(objects, header)


def trimmed(w, h, extra=""):
    return "/MediaBox %s /TrimBox %s %s" % (box(w, h), box(w, h), extra)


def intents(*components):
    extra, refs = {}, []
    for i, n in enumerate(components):
        extra[100 + 2 * i] = "<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile %d 0 R >>" % (
            101 + 2 * i)
        extra[101 + 2 * i] = stream("/N %d" % n, "")
        refs.append("%d 0 R" % (100 + 2 * i))
    return "/OutputIntents [%s]" % " ".join(refs), extra


def signed(method, perms=""):
    extra = {100: "<< /FT /Sig /T (s) /V 101 0 R >>",
             101: "<< /Type /Sig /Reference [<< /TransformMethod /%s >>] >>" % method}
    return "/AcroForm << /Fields [100 0 R] >> " + perms, extra


def main(folder):
    files = {
        "media.pdf": document(["/MediaBox " + box(210, 297)]),
        "crop.pdf": document(["/MediaBox %s /CropBox %s" % (box(230, 320), box(216, 303))]),
        "trim-margin.pdf": document([trimmed(216, 303)]),
        "a4.pdf": document([trimmed(210, 297)]),
        "turned.pdf": document([trimmed(297, 210)]),
        "half.pdf": document([trimmed(105, 148.5)]),
        "sizes.pdf": document([trimmed(210, 297), trimmed(211, 297), trimmed(297, 210)]),
        "v14-17.pdf": document([trimmed(210, 297)], "/Version /1.7", header="1.4"),
        "v20.pdf": document([trimmed(210, 297)], "/Version /2.0"),
        "banner.pdf": document(["/MediaBox " + box(300, 200)]),
        "square.pdf": document(["/MediaBox " + box(80, 80)]),
        "three.pdf": document(["/MediaBox " + box(300, 200)] * 3),
        "201.pdf": document(["/MediaBox " + box(300, 200)] * 201),
        "huge.pdf": document(["/MediaBox " + box(187500, 187500)] * 7),
        "mismatch.pdf": document([trimmed(210, 297), trimmed(210, 297), trimmed(297, 210)]),
        # 720 x 360 pt is 254 x 127 mm exactly.
        "rot0.pdf": document(["/MediaBox [0 0 720 360]"]),
        "rot90.pdf": document(["/MediaBox [0 0 720 360] /Rotate 90"]),
        "uu2.pdf": document(["/MediaBox [0 0 360 180] /UserUnit 2"]),
        "open.pdf": document(["/MediaBox [0 0 720 360]"], content="q q BT /F1 12 Tf"),
    }
    catalog, extra = intents(3)
    rgb_page = "/Resources << /ColorSpace << /DefaultRGB /DeviceRGB >> >>"
    files["rgb.pdf"] = document([trimmed(210, 297), trimmed(210, 297, rgb_page)], catalog, extra)
    catalog, extra = intents(1)
    files["gray.pdf"] = document(["/MediaBox [0 0 720 360]"], catalog, extra)
    catalog, extra = intents(3, 4)
    files["rgb-cmyk.pdf"] = document([trimmed(210, 297)], catalog, extra)
    catalog, extra = signed("FieldMDP")
    files["approval.pdf"] = document(["/MediaBox " + box(210, 297)], catalog, extra)
    catalog, extra = signed("DocMDP")
    files["docmdp.pdf"] = document([trimmed(210, 297)], catalog, extra)
    files["perms.pdf"] = document([trimmed(210, 297)], "/Perms << /DocMDP 9 0 R >>")
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
