#!/usr/bin/env python3
"""End-to-end test of the sidebar under a virtual X display, driven with xdotool: the ink rows
and their coverage, a plane and a hidden ink on the canvas, the total-ink view and its limit,
overprint simulation, the object inspector, the section headers and the page cards; then the
preflight findings in German against the driver's preflight, another profile, and a finding
that goes to its page.
    sidebar_test.py TUNSEL TUNSEL_DEV inks|preflight"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_fixture import end_children, write_pdf  # noqa: E402
from window_report import (  # noqa: E402
    focus_window, poll_report, read_report, wait_for_report, window_env)
from xvfb_display import start_display  # noqa: E402

tunsel, tunsel_dev, part = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
catalogs = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "i18n",
                        "catalog")
tmp = tempfile.mkdtemp()
children = []
GOLD = ("/ColorSpace << /CS1 [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
        "/C0 [0 0 0 0] /C1 [0 0.2 0.8 0] /N 1 >>] >>")
# Cyan 144 × 144 pt with magenta 36 × 36 overprinting inside it, the spot Gold 72 × 80 and
# black 72 × 36 on a 288 × 288 pt page; a second page of yellow.
INKS = ("1 0 0 0 k 0 144 144 144 re f q /GS1 gs 0 1 0 0 k 54 198 36 36 re f Q "
        "/CS1 cs 1 scn 180 180 72 80 re f 0 0 0 1 k 180 40 72 36 re f")
INKS_RESOURCES = ("/Resources << /ExtGState << /GS1 << /OP true /op true /OPM 1 >> >> %s >>"
                  % GOLD)


def fail(message):
    sys.exit("FAIL: " + message)


def translation(code, english):
    with open(os.path.join(catalogs, code + ".json"), encoding="utf-8") as f:
        return json.load(f)[english]


def start(args, settings=None):
    display = start_display(children)
    if display is None:
        fail("Xvfb did not start")
    report = os.path.join(tmp, "window.json")
    env = window_env(display, report, tmp)
    command = [tunsel]
    if settings is not None:
        path = os.path.join(tmp, "settings.json")
        with open(path, "w") as f:
            json.dump(settings, f)
        command += ["--settings", path]
    viewer = subprocess.Popen(command + args, env=env, stderr=subprocess.DEVNULL)
    children.append(viewer)

    def wait_for(condition, what, timeout=60):
        d = wait_for_report(report, condition, what, timeout)
        d["_report"] = report
        return d

    return env, wait_for


def click(env, d, control):
    # A change lays the widgets out after the report that shows it: click where they settled,
    # once two reports a moment apart agree.
    where = d["controls"].get(control)
    for _ in range(20):
        time.sleep(0.3)
        now = (read_report(d["_report"]) or d)["controls"].get(control)
        if now is not None and now == where:
            break
        where = now
    if where is None:
        fail("%s is not on screen: %s" % (control, d["controls"]))
    x, y, w, h = where
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"],
                   env=env, check=True)


def pixel(env, d, x_pt, y_pt):
    """The screen's colour at a page point (points from the top-left corner)."""
    px, py, _, _ = d["page_rect"]
    x = int(px + d["window_at"][0] + x_pt * d["zoom"])
    y = int(py + d["window_at"][1] + y_pt * d["zoom"])
    raw = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth",
                          "8", "rgb:-"], env=env, capture_output=True, check=True).stdout
    return tuple(raw[:3])


def near(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def preview_colour(args, x_pt, y_pt):
    """The colour of the driver's preview at a page point."""
    out = os.path.join(tmp, "preview.png")
    subprocess.run([tunsel_dev, "preview", os.path.join(tmp, "inks.pdf"), "--out", out] + args,
                   check=True, capture_output=True)
    raw = subprocess.run(["convert", out, "-crop", "1x1+%d+%d" % (x_pt * 150 / 72, y_pt * 150 / 72),
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return tuple(raw[:3])


CYAN_ONLY, OVERLAP, GOLD_AT, WHITE = (20, 128), (72, 72), (216, 68), (100, 238)


def inks_part():
    path = os.path.join(tmp, "inks.pdf")
    write_pdf(path, [(288, 288, INKS_RESOURCES, INKS),
                     (288, 288, "/TrimBox [10 10 278 200]", "0 0 1 0 k 0 0 100 100 re f")])
    env, wait_for = start([path])
    figures = ["25.0%", "1.6%", "0.0%", "3.1%", "6.9%"]

    def rows_read(d, expected):
        texts = d.get("control_texts", {})
        return all(texts.get("ink-%d" % i, "").endswith(f) for i, f in enumerate(expected))

    d = wait_for(lambda d: d["sharp"] and rows_read(d, figures), "the ink rows %s" % figures)
    wid = subprocess.run(["xdotool", "search", "--name", "inks.pdf - Tunsel"], env=env,
                         capture_output=True, text=True).stdout.split()[0]
    focus_window(env, wid)
    if d["control_texts"]["ink-4"] != "Gold | spot | 6.9%":
        fail("the Gold row reads %r" % d["control_texts"]["ink-4"])

    click(env, d, "ink-1")
    d = wait_for(lambda d: d["plane_name"] == "Magenta" and d["sharp"], "the Magenta plane")
    if max(pixel(env, d, *OVERLAP)) > 90 or min(pixel(env, d, *CYAN_ONLY)) < 230 or \
            min(pixel(env, d, *GOLD_AT)) < 230:
        fail("the Magenta plane shows %s" % [pixel(env, d, *p) for p in (OVERLAP, CYAN_ONLY,
                                                                          GOLD_AT)])
    # At 800 % the plane comes in tiles: dragged so that the block is in view, the canvas
    # holds its 288 × 288 dark pixels and nothing else dark.
    for _ in range(8):
        if d["zoom"] >= 8:
            break
        subprocess.run(["xdotool", "key", "equal"], env=env, check=True)
        d = wait_for(lambda d, z=d["zoom"]: d["zoom"] > z, "a zoom step")
    if d["zoom"] != 8:
        fail("the zoom ladder stopped at %s" % d["zoom"])
    cx, cy, cw, ch = d["canvas"]
    ox, oy = d["window_at"][0] + cx, d["window_at"][1] + cy
    for _ in range(2):
        subprocess.run(["xdotool", "mousemove", str(ox + 200), str(oy + 200), "mousedown", "2",
                        "mousemove", str(ox + 488), str(oy + 488), "mouseup", "2"], env=env,
                       check=True)
    d = wait_for(lambda d: d["sharp"] and d["plane_name"] == "Magenta", "the plane at 800 %")
    time.sleep(0.5)
    raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (cw, ch, ox, oy),
                          "-colorspace", "Gray", "-depth", "8", "gray:-"], env=env,
                         capture_output=True, check=True).stdout
    dark = sum(1 for v in raw if v < 100)
    if abs(dark - 288 * 288) > 288 * 288 * 0.03:
        fail("the Magenta plane at 800 %% has %d dark pixels, not %d" % (dark, 288 * 288))
    subprocess.run(["xdotool", "key", "ctrl+0"], env=env, check=True)
    d = wait_for(lambda d: d["fit"] == "page" and d["sharp"], "the fit page again")

    click(env, d, "ink-1")
    d = wait_for(lambda d: d["plane"] is None and d["sharp"], "the composite after a second click")

    click(env, d, "ink-eye-0")
    d = wait_for(lambda d: d["hidden_inks"] == 1 and d["sharp"], "Cyan hidden")
    if d["plane"] is not None:
        fail("the eye chose the plane %s" % d["plane"])
    if min(pixel(env, d, *CYAN_ONLY)) < 240:
        fail("with Cyan hidden the cyan block shows %s" % (pixel(env, d, *CYAN_ONLY),))
    overlap_alone = pixel(env, d, *OVERLAP)
    if not (overlap_alone[0] > 180 and overlap_alone[1] < 80):
        fail("the overlap is not magenta with Cyan hidden: %s" % (overlap_alone,))
    click(env, d, "ink-eye-0")
    d = wait_for(lambda d: d["hidden_inks"] == 0 and d["sharp"], "Cyan shown again")

    click(env, d, "output-total-ink")
    d = wait_for(lambda d: d["sharp"] and near(pixel(env, d, *CYAN_ONLY), (170, 170, 170)),
                 "the cyan block grey in the total-ink view")
    for _ in range(21):
        click(env, d, "ink-limit-down")
    d = wait_for(lambda d: d["control_texts"].get("ink-limit-down") is not None and d["sharp"]
                 and near(pixel(env, d, *CYAN_ONLY),
                          preview_colour(["--view", "total-ink", "--limit", "90"], *CYAN_ONLY)),
                 "the cyan block red as --limit 90")
    red = pixel(env, d, *CYAN_ONLY)
    if not (red[0] > 180 and red[1] < 100):
        fail("the cyan block over a 90 %% limit is %s" % (red,))
    click(env, d, "output-total-ink")

    click(env, d, "output-overprint")
    d = wait_for(lambda d: d["sharp"] and rows_read(d, ["23.4%"]), "Cyan at 23.4%")
    knocked_out = pixel(env, d, *OVERLAP)
    if not (knocked_out[0] > 180 and knocked_out[1] < 80):
        fail("without overprint the overlap is %s, not magenta" % (knocked_out,))
    click(env, d, "output-overprint")
    d = wait_for(lambda d: d["sharp"] and rows_read(d, figures), "the figures with overprint")

    click(env, d, "output-inspector")
    d = wait_for(lambda d: d["sharp"], "the inspector on")
    px, py, _, _ = d["page_rect"]
    subprocess.run(["xdotool", "mousemove", str(int(px + d["window_at"][0] + 72 * d["zoom"])),
                    str(int(py + d["window_at"][1] + 72 * d["zoom"])), "click", "1"], env=env,
                   check=True)
    d = wait_for(lambda d: "inspection-heading" in d["controls"], "the inspection")
    # The list sits below the switches: the section's body scrolls to it.
    x, y, w, h = d["controls"]["inspection-heading"]
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click",
                    "--repeat", "8", "5"], env=env, check=True)
    d = wait_for(lambda d: "inspected-detail-0" in d["controls"], "two inspected objects")
    t = d["control_texts"]
    if not (t["inspection-heading"].startswith("At ")
            and t["inspection-heading"].endswith(" pt · 2 objects")
            and t["inspected-object-0"] == "fill" and t["inspected-object-1"] == "fill"
            and t["inspected-detail-0"] == "Overprint: on · opacity: 100%"):
        fail("the inspector lists %s" % {k: v for k, v in t.items() if "inspect" in k})
    subprocess.run(["xdotool", "click", "--repeat", "12", "4"], env=env, check=True)
    d = wait_for(lambda d: "section-1" in d["controls"] and "output-inspector" in d["controls"],
                 "the sidebar scrolled back")
    click(env, d, "output-inspector")

    click(env, d, "section-1")
    d = wait_for(lambda d: 1 not in d["open_sections"] and "ink-all" not in d["controls"],
                 "the Inks section closed")
    click(env, d, "section-1")
    d = wait_for(lambda d: d["open_sections"][-1] == 1 and "ink-all" in d["controls"],
                 "the Inks section open again")

    if d["control_texts"].get("page-1") != "2":
        fail("the second card shows %r" % d["control_texts"].get("page-1"))
    click(env, d, "page-1")
    wait_for(lambda d: d["page"] == 1, "page 2 after its card")
    print("sidebar inks: ok")


def preflight_part():
    path = os.path.join(tmp, "findings.pdf")
    image = "q 7.2 0 0 7.2 100 100 cm BI /W 20 /H 20 /CS /G /BPC 8 ID " + "@" * 400 + " EI Q"
    write_pdf(path, [(288, 288, "/Resources << %s >>" % GOLD,
                      "0.5 g 20 20 50 50 re f /CS1 cs 1 scn 100 100 50 50 re f"),
                     (288, 288, "", image)])
    env, wait_for = start([path], {"language": "de"})

    def driver_codes(profile):
        run = subprocess.run([tunsel_dev, "preflight", path, "--profile", profile],
                             capture_output=True, text=True)
        report = json.loads(run.stdout)
        return [(f["code"], f.get("page")) for f in report["findings"]]

    def rows(d):
        texts = d.get("control_texts", {})
        out = []
        while "finding-%d" % len(out) in texts:
            out.append(texts["finding-%d" % len(out)])
        return out

    def matches(d, expected):
        shown = rows(d)
        if len(shown) != len(expected):
            return False
        page_line = translation("de", "Page {0}")
        for text, (code, page) in zip(shown, expected):
            sentence = text.split(" | ")[-1]
            if not sentence.startswith("[%s] " % code):
                return False
            if page is not None and not text.startswith(page_line.replace("{0}", str(page))):
                return False
        return True

    offset = driver_codes("offset")
    large = driver_codes("large-format")
    if ("image-resolution", 2) not in offset or any(c == "image-resolution" for c, _ in large):
        fail("the fixture's findings are not as the test expects: %s, %s" % (offset, large))
    d = wait_for(lambda d: d["title"] == "findings.pdf - Tunsel" and d["sharp"]
                 and "section-2" in d["controls"], "the sidebar")
    wid = subprocess.run(["xdotool", "search", "--name", "findings.pdf - Tunsel"], env=env,
                         capture_output=True, text=True).stdout.split()[0]
    focus_window(env, wid)
    # Inks and Output Preview closed: the findings have the column to themselves.
    click(env, d, "section-1")
    d = wait_for(lambda d: 1 not in d["open_sections"], "Inks closed")
    click(env, d, "section-2")
    d = wait_for(lambda d: matches(d, offset), "the offset findings %s" % offset)
    gray = next(t for t in rows(d) if "[gray-color]" in t).split("] ", 1)[1]
    german = translation("de", "Gray objects: {0}. They print with black ink only.")
    if not gray.startswith(german.split("{0}")[0]) or "Gray objects" in gray:
        fail("the gray finding reads %r" % gray)
    if translation("de", "offset") not in d["control_texts"]["preflight-profile"]:
        fail("the profile line reads %r" % d["control_texts"]["preflight-profile"])
    click(env, d, "large-format")
    d = wait_for(lambda d: matches(d, large) and
                 translation("de", "large-format") in d["control_texts"]["preflight-profile"],
                 "the large-format findings %s" % large)
    on_page_2 = next(i for i, (_, page) in enumerate(large) if page == 2)
    # On a busy machine a click can land while the list still settles: a finding clicked
    # again leads to the same page.
    for _ in range(3):
        click(env, d, "finding-%d" % on_page_2)
        shown, last = poll_report(d["_report"], lambda d: d["page"] == 1, 20)
        if shown:
            break
    else:
        fail("the window never showed page 2 after its finding: %s" % last)
    print("sidebar preflight: ok")


try:
    {"inks": inks_part, "preflight": preflight_part}[part]()
finally:
    end_children(children)
    shutil.rmtree(tmp, ignore_errors=True)
