"""Checks of grommets_test.sh on marked files.

  renders LIST: for each line "NAME IN OUT REPORT COLOUR" (COLOUR yellow or grey) renders IN and
      OUT at 72 dpi with pdftoppm and prints "NAME ok" when they differ only within 3.5 mm of the
      report's mark centres and each centre pixel has the mark colour; otherwise what is wrong.
  section FILE: the form of the file's newest cross-reference section and its /Prev, as
      "table prev=N" or "stream type=/XRef w=[1 5 2] filter=none prev=N".
  startxref FILE: the file's last startxref value.
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile

PX_PER_MM = 72 / 25.4


def render(path, folder, stem):
    subprocess.run(["pdftoppm", "-r", "72", path, os.path.join(folder, stem)], check=True,
                   stderr=subprocess.DEVNULL)
    pages = sorted(f for f in os.listdir(folder) if f.startswith(stem + "-"))
    return [read_ppm(os.path.join(folder, f)) for f in pages]


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255"
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def renders(input_path, output_path, report_path, colour):
    report = json.load(open(report_path))
    marks = {p["page"]: p["marks_mm"] for p in report["pages"]}
    with tempfile.TemporaryDirectory() as folder:
        before = render(input_path, folder, "in")
        after = render(output_path, folder, "out")
    if len(before) != len(after):
        return "page counts differ"
    reach = 3.5 * PX_PER_MM
    for number, ((w, h, a), (w2, h2, b)) in enumerate(zip(before, after), 1):
        if (w, h) != (w2, h2):
            return "page %d: sizes differ" % number
        centres = [(x * PX_PER_MM, y * PX_PER_MM) for x, y in marks.get(number, [])]
        row = 3 * w
        for y in range(h):
            start = y * row
            if a[start:start + row] == b[start:start + row]:
                continue
            for i in range(start, start + row, 3):
                if a[i:i + 3] == b[i:i + 3]:
                    continue
                px, py = (i - start) // 3 + 0.5, y + 0.5
                if not any(math.hypot(px - cx, py - cy) <= reach for cx, cy in centres):
                    return "page %d: pixel %d,%d changed far from every mark" % (number, px, py)
        for cx, cy in centres:
            i = 3 * (int(cy) * w + int(cx))
            r, g, bl = b[i], b[i + 1], b[i + 2]
            yellow = r > 200 and g > 200 and bl < 80
            grey = 190 < r < 240 and abs(r - g) < 8 and abs(r - bl) < 8
            if not (yellow if colour == "yellow" else grey):
                return "page %d: centre %g,%g is %d,%d,%d" % (number, cx, cy, r, g, bl)
        if not centres and a != b:
            return "page %d changed without marks" % number
    return "ok"


def last_startxref(data):
    return int(re.findall(rb"startxref\s+(\d+)", data)[-1])


def section(path):
    data = open(path, "rb").read()
    at = last_startxref(data)
    if data[at:at + 4] == b"xref":
        trailer = data[data.index(b"trailer", at):]
        prev = re.search(rb"/Prev (\d+)", trailer).group(1).decode()
        return "table prev=%s" % prev
    head = data[at:data.index(b"stream", at)].decode("latin-1")
    prev = re.search(r"/Prev (\d+)", head).group(1)
    kind = re.search(r"/Type (/\w+)", head).group(1)
    w = re.search(r"/W (\[[^\]]*\])", head).group(1)
    flt = "none" if "/Filter" not in head else "present"
    return "stream type=%s w=%s filter=%s prev=%s" % (kind, w, flt, prev)


def main(argv):
    if argv[0] == "renders":
        for line in open(argv[1]):
            name, input_path, output_path, report_path, colour = line.split()
            print(name, renders(input_path, output_path, report_path, colour))
    elif argv[0] == "section":
        print(section(argv[1]))
    elif argv[0] == "startxref":
        print(last_startxref(open(argv[1], "rb").read()))


if __name__ == "__main__":
    main(sys.argv[1:])
