"""Checks of the impose tests that read rendered sheets and reports.

  impose_check.py slots REPORT.json SHEET.ppm DPI    every slot of the report shows a card upright
                                                     (black box at its top left, page colour at
                                                     its centre and bottom right) on white
  impose_check.py pixel SHEET.ppm DPI X_MM Y_MM R,G,B[,TOL]   one pixel's colour
  impose_check.py halves REPORT.json SHEET.ppm DPI   the image halves upright in every slot
  impose_check.py same-layout A.json B.json          the impose report's layout equals a preview
"""
import json
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6", path
    width, height = int(parts[1]), int(parts[2])
    return width, height, parts[4][-width * height * 3:]


def pixel(image, dpi, x_mm, y_mm):
    width, height, data = image
    x = min(width - 1, max(0, int(x_mm / 25.4 * dpi)))
    y = min(height - 1, max(0, int(y_mm / 25.4 * dpi)))
    at = (y * width + x) * 3
    return tuple(data[at:at + 3])


def near(a, b, tolerance=40):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def fail(message):
    print("FAIL " + message)
    sys.exit(1)


def check_slots(report_path, ppm, dpi):
    report = json.load(open(report_path))
    layout = report.get("layout", report)
    image = read_ppm(ppm)
    w, h = layout["item_mm"]
    if not near(pixel(image, dpi, 3, 3), (255, 255, 255), 10):
        fail("sheet margin is not white")
    first = None
    for slot in layout["slots"]:
        x, y = slot["x_mm"], slot["y_mm"]
        box = pixel(image, dpi, x + 3, y + 3)
        centre = pixel(image, dpi, x + w / 2, y + h / 2)
        corner = pixel(image, dpi, x + w - 3, y + h - 3)
        if not near(box, (0, 0, 0), 60):
            fail("slot %d: no black box at its top left (%s)" % (slot["index"], box))
        if near(centre, (255, 255, 255), 10) or near(centre, (0, 0, 0), 60):
            fail("slot %d: no page colour at its centre (%s)" % (slot["index"], centre))
        if not near(corner, centre, 10):
            fail("slot %d: bottom right %s differs from the centre %s" %
                 (slot["index"], corner, centre))
        first = first or centre
        if not near(centre, first, 10):
            fail("slot %d shows another page" % slot["index"])
    print("colour %d,%d,%d" % first)


def check_halves(report_path, ppm, dpi):
    layout = json.load(open(report_path))["layout"]
    image = read_ppm(ppm)
    w, h = layout["item_mm"]
    for slot in layout["slots"]:
        x, y = slot["x_mm"], slot["y_mm"]
        checks = [((x + 1, y + 1), (0, 0, 0)), ((x + w * 0.25, y + h * 0.75), (230, 30, 30)),
                  ((x + w * 0.75, y + h * 0.5), (30, 60, 220))]
        for (px, py), colour in checks:
            got = pixel(image, dpi, px, py)
            if not near(got, colour, 45):
                fail("slot %d at %.1f,%.1f mm: %s, expected %s" % (slot["index"], px, py, got,
                                                                  colour))


def main(args):
    if args[0] == "slots":
        check_slots(args[1], args[2], float(args[3]))
    elif args[0] == "halves":
        check_halves(args[1], args[2], float(args[3]))
    elif args[0] == "pixel":
        image = read_ppm(args[1])
        colour = [int(v) for v in args[5].split(",")]
        tolerance = colour[3] if len(colour) > 3 else 40
        got = pixel(image, float(args[2]), float(args[3]), float(args[4]))
        if not near(got, colour[:3], tolerance):
            fail("pixel at %s,%s mm is %s, expected %s" % (args[3], args[4], got, colour[:3]))
    elif args[0] == "same-layout":
        a = json.load(open(args[1]))["layout"]
        b = json.load(open(args[2]))
        if a != b:
            fail("the report's layout differs from the preview")


if __name__ == "__main__":
    main(sys.argv[1:])
