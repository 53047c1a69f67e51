"""Writes the banners of grommets_test.sh into the folder given as the only argument.

Every banner is 300 x 200 mm as displayed and carries a drawing over its whole page, so that a
render shows where the marks changed it. Each file shows one case of the marked output: a
rotated page, content that leaves the graphics state unbalanced, content that cannot be
checked, a gray output intent, two pages for mirrored marks.
"""
import binascii
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from grommet_fixtures import box, intents, pdf_bytes, stream  # noqa: E402

# A blue band across the middle of a 300 x 200 mm page, and a thin frame.
ART = "0 0 1 rg 0 200 850.4 166.9 re f 0 G 2 w 5 5 840.4 556.9 re S"


def banner(contents, page_entries=None, catalog="", extra=None, content_entries=""):
    """One page per content text; page_entries: the boxes of each page."""
    objects = {}
    kids = []
    for i, content in enumerate(contents):
        num = 3 + 2 * i
        kids.append("%d 0 R" % num)
        entries = page_entries[i] if page_entries else "/MediaBox " + box(300, 200)
        objects[num] = "<< /Type /Page /Parent 2 0 R %s /Contents %d 0 R >>" % (entries, num + 1)
        objects[num + 1] = stream(content_entries, content)
    objects[1] = "<< /Type /Catalog /Pages 2 0 R %s >>" % catalog
    objects[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(contents))
    objects.update(extra or {})
    return pdf_bytes(objects)


def main(folder):
    # Rotate 90: the page is 200 x 300 mm in user space and 300 x 200 mm as displayed.
    rotated = "0 0 1 rg 200 0 166.9 850.4 re f 0 G 2 w 5 5 556.9 840.4 re S"
    gray_catalog, gray_extra = intents(1)
    hex_art = binascii.hexlify(ART.encode()).decode() + ">"
    files = {
        "art.pdf": banner([ART]),
        "rotated.pdf": banner([rotated], ["/MediaBox " + box(200, 300) + " /Rotate 90"]),
        # Restores two states it never saved.
        "restores.pdf": banner([ART + " Q Q"]),
        # Changes the matrix without a q.
        "ctm.pdf": banner(["0.5 0 0 0.5 0 0 cm " + ART]),
        # Leaves a q open, with a changed matrix inside it.
        "open-q.pdf": banner(["q 0.5 0 0 0.5 0 0 cm " + ART]),
        # Leaves a text object open.
        "open-bt.pdf": banner([ART + " BT"]),
        "hex.pdf": banner([hex_art], content_entries="/Filter /ASCIIHexDecode"),
        "gray.pdf": banner([ART], catalog=gray_catalog, extra=gray_extra),
        "two.pdf": banner([ART, ART]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
