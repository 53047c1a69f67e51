"""Checks of the imposition panel's driver tests.

  imposition_panel_check.py card OUT.pdf                 a 90 x 50 mm card with 3 mm bleed, 4 pages
  imposition_panel_check.py boxes OUT.pdf                pages with the trim, bleed and page boxes
                                                         of the caption's cases
  imposition_panel_check.py same-image A.png B.ppm       the PNG (RGBA) shows what the PPM shows
  imposition_panel_check.py python-json FILE             FILE equals json.dumps(json.load(FILE),
                                                         indent=2, ensure_ascii=False)
"""
import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "libs", "tunsel", "tests", "fixtures"))
from pdf_file import pdf_bytes  # noqa: E402

MM = 72 / 25.4


def card_pdf(path):
    colours = ["1 0 0 0", "0 1 0 0", "0 0 1 0", "0.5 0 0.5 0"]
    w, h = 96 * MM, 56 * MM
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    for i, colour in enumerate(colours):
        page, content = 3 + 2 * i, 4 + 2 * i
        kids.append(b"%d 0 R" % page)
        body = ("%s k 0 0 %.4f %.4f re f 0 0 0 1 k %.4f %.4f %.4f %.4f re f"
                % (colour, w, h, 3 * MM, h - 13 * MM, 10 * MM, 10 * MM)).encode()
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] "
                         b"/TrimBox [%.4f %.4f %.4f %.4f] /Contents %d 0 R /Resources << >> >>"
                         % (w, h, 3 * MM, 3 * MM, w - 3 * MM, h - 3 * MM, content))
        objects[content] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body)
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    with open(path, "wb") as f:
        f.write(pdf_bytes(objects))


def boxes_pdf(path):
    # (MediaBox, TrimBox, BleedBox) in mm, each [x0, y0, x1, y1].
    pages = [
        ([0, 0, 210, 297], None, None),
        ([0, 0, 96, 56], [3, 3, 93, 53], None),
        ([0, 0, 100, 60], [5, 5, 95, 55], [2, 2, 98, 58]),
        ([0, 0, 100, 60], [5, 5, 95, 55], [2, 2, 97, 58]),
        ([0, 0, 100, 60], [5, 5, 95, 55], [5, 5, 95, 55]),
    ]
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    box = lambda name, mm: (b" /%s [%s]" % (name, b" ".join(b"%.4f" % (v * MM) for v in mm))
                            if mm else b"")
    for i, (media, trim, bleed) in enumerate(pages):
        page = 3 + i
        kids.append(b"%d 0 R" % page)
        objects[page] = (b"<< /Type /Page /Parent 2 0 R" + box(b"MediaBox", media) +
                         box(b"TrimBox", trim) + box(b"BleedBox", bleed) + b" /Resources << >> >>")
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    with open(path, "wb") as f:
        f.write(pdf_bytes(objects))


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour == 6, "not 8-bit RGBA"
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def same_image(png_path, ppm_path):
    w, h, rows = read_png(png_path)
    pw, ph, pixels = read_ppm(ppm_path)
    if (w, h) != (pw, ph):
        sys.exit("sizes differ: %dx%d and %dx%d" % (w, h, pw, ph))
    total, count, far = 0, 0, 0
    for y in range(0, h, 3):
        row = rows[y]
        for x in range(0, w, 3):
            for ch in range(3):
                d = abs(row[x * 4 + ch] - pixels[(y * w + x) * 3 + ch])
                total += d
                far += d > 64
                count += 1
    mean = total / count
    # Colour management and edge anti-aliasing differ a little; a misplaced card differs a lot.
    if mean > 6 or far / count > 0.01:
        sys.exit("images differ: mean %.2f, %.4f far" % (mean, far / count))


def python_json(path):
    text = open(path, encoding="utf-8").read()
    if text != json.dumps(json.loads(text), indent=2, ensure_ascii=False):
        sys.exit("the file is not written as json.dumps writes it")


def main(args):
    if args[0] == "card":
        card_pdf(args[1])
    elif args[0] == "boxes":
        boxes_pdf(args[1])
    elif args[0] == "same-image":
        same_image(args[1], args[2])
    elif args[0] == "python-json":
        python_json(args[1])
    else:
        sys.exit("unknown check " + args[0])


if __name__ == "__main__":
    main(sys.argv[1:])
