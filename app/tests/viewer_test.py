#!/usr/bin/env python3
"""End-to-end test of the viewer window under a virtual X display, driven with xdotool: the
command-line errors need no display at all; two tabs, their titles and Ctrl+Tab; page keys;
the ink planes against Ghostscript's separations; the composite against Ghostscript's render
at the fit-page zoom; zoom keys; the pages strip and sidebar moving the page; closing tabs; a
tab whose file is not a PDF.
    viewer_test.py TUNSEL [command-line|window]"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_fixture import end_children, write_pdf  # noqa: E402
from window_report import focus_window, read_report, wait_for_report, window_env  # noqa: E402
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1])
part = sys.argv[2] if len(sys.argv) > 2 else "all"
tmp = tempfile.mkdtemp()
children = []
EMPTY_STATE = "Open a PDF file (Ctrl+O), or drop one here."


def fail(message):
    sys.exit("FAIL: " + message)


def a4_pdf(path, pages):
    """A4 pages of flat CMYK rectangles; `pages` lists each page's (c, m, y, k, x, y, w, h)."""
    write_pdf(path, [(595, 842, "", "".join("%g %g %g %g k %g %g %g %g re f\n" % r for r in rects))
                     for rects in pages])


def gray_rows(data, width):
    """Rows of 8-bit lightness from raw gray bytes."""
    return [list(data[i:i + width]) for i in range(0, len(data) - width + 1, width)]


def inked(rows, threshold=240):
    return [[v < threshold for v in row] for row in rows]


def mismatch(a, b):
    """The share of pixels whose inked state differs, over the smaller common area."""
    h = min(len(a), len(b))
    w = min(len(a[0]), len(b[0]))
    bad = sum(a[y][x] != b[y][x] for y in range(h) for x in range(w))
    return bad / float(w * h)


def cleanup():
    end_children(children)
    shutil.rmtree(tmp, ignore_errors=True)


try:
    # Start-up errors come before any window: no display is needed for them.
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM",
                                                             "WAYLAND_DISPLAY")}
    for args, message in [] if part == "window" else [
            (["--frobnicate"], "unknown option --frobnicate"),
            (["a.pdf", "--zoom"], "--zoom needs a value"),
            (["--zoom", "-1"], "--zoom needs a number of steps"),
            (["--zoom", "99999999999999999999"], "--zoom needs a number of steps"),
            (["--zoom", "+2", "--self-test"], "--self-test needs a file"),
            (["--zoom=3"], "unknown option --zoom=3"),
            (["--scale", "inf", "x.pdf"], "--scale needs a number"),
            (["--bench"], "--bench needs a file"),
            (["--self-test"], "--self-test needs a file"),
            (["--cmyk-profile", os.path.join(tmp, "none.icc"), "a.pdf"],
             os.path.join(tmp, "none.icc") + ": No such file or directory")]:
        run = subprocess.run([tunsel, *args], env=bare, capture_output=True, text=True,
                             timeout=30)
        if run.returncode != 1 or not run.stderr.startswith("error: " + message):
            fail("%s: status %d, %r" % (args, run.returncode, run.stderr))

    if part == "command-line":
        print("viewer command line: ok")
        sys.exit(0)

    a_pdf, b_pdf, bad_pdf = (os.path.join(tmp, n) for n in ("a.pdf", "b.pdf", "bad.pdf"))
    a4_pdf(a_pdf, [[(1, 0, 0, 0, 50, 400, 250, 300), (0, 0, 0, 1, 320, 100, 200, 200)],
                   [(0, 1, 0, 0, 100, 100, 300, 300)], [(0, 0, 1, 0, 100, 500, 200, 100)]])
    a4_pdf(b_pdf, [[(1, 0, 0, 0, 60, 80, 200, 500), (0, 0, 0, 1, 300, 600, 250, 150),
                    (0, 1, 0, 0, 300, 100, 200, 200)], [(0, 0, 0, 1, 0, 0, 595, 100)]])
    with open(bad_pdf, "w") as f:
        f.write("this is not a PDF\n")

    display = start_display(children)
    if display is None:
        fail("Xvfb did not start")
    report = os.path.join(tmp, "window.json")
    env = window_env(display, report, tmp, base=bare)

    def state():
        return read_report(report)

    def wait_for(condition, what, timeout=30):
        return wait_for_report(report, condition, what, timeout)

    def key(*keys):
        subprocess.run(["xdotool", "key", "--delay", "60", *keys], env=env, check=True)

    def grab_page(d):
        """The page as the screen shows it: lightness rows."""
        x, y, pw, ph = (int(round(v)) for v in d["page_rect"])
        x += d["window_at"][0]
        y += d["window_at"][1]
        raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (pw, ph, x, y),
                              "-colorspace", "Gray", "-depth", "8", "gray:-"], env=env,
                             capture_output=True, check=True).stdout
        return gray_rows(raw, pw)

    def gs_render(path, page, zoom, device="png16m", plate=None):
        out = os.path.join(tmp, "gs-%s.png" % (plate or device))
        args = ["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dFirstPage=%d" % page,
                "-dLastPage=%d" % page, "-r%g" % (72 * zoom)]
        if plate:
            sep = os.path.join(tmp, "sep.tif")
            if not os.path.exists(sep):
                subprocess.run(args + ["-sDEVICE=tiffsep", "-sOutputFile=" + sep, path],
                               check=True)
            subprocess.run(["convert", os.path.join(tmp, "sep(%s).tif" % plate), out],
                           check=True, capture_output=True)
        else:
            subprocess.run(args + ["-sDEVICE=" + device, "-sOutputFile=" + out, path],
                           check=True)
        size = subprocess.run(["identify", "-format", "%w", out], capture_output=True,
                              text=True, check=True).stdout
        raw = subprocess.run(["convert", out, "-colorspace", "Gray", "-depth", "8", "gray:-"],
                             capture_output=True, check=True).stdout
        return gray_rows(raw, int(size))

    def matches_gs(d, reference, what):
        shown = inked(grab_page(d))
        share = mismatch(shown, inked(reference))
        if share > 0.02:
            fail("%s differs from Ghostscript in %.1f %% of the page" % (what, 100 * share))

    viewer = subprocess.Popen([tunsel, a_pdf, b_pdf], env=env, stderr=subprocess.DEVNULL)
    children.append(viewer)
    d = wait_for(lambda d: d["title"] == "b.pdf - Tunsel" and d["sharp"] and d["shows_page"],
                 "b.pdf's page")
    if (d["width"], d["height"]) != (1200, 900) or d["fit"] != "page":
        fail("window %s x %s, fit %s" % (d["width"], d["height"], d["fit"]))
    wid = subprocess.run(["xdotool", "search", "--name", "b.pdf - Tunsel"], env=env,
                         capture_output=True, text=True).stdout.split()[0]
    focus_window(env, wid)
    zoom = d["zoom"]
    matches_gs(d, gs_render(b_pdf, 1, zoom), "the composite page")

    key("ctrl+Tab")
    d = wait_for(lambda d: d["title"] == "a.pdf - Tunsel" and d["sharp"], "a.pdf after Ctrl+Tab")
    for k, page in (("Right", 1), ("End", 2), ("Left", 1), ("Home", 0)):
        key(k)
        wait_for(lambda d, page=page: d["page"] == page, "page %d after %s" % (page, k))

    key("v")
    d = wait_for(lambda d: d["plane_name"] == "Cyan" and d["sharp"], "the Cyan film")
    matches_gs(d, gs_render(a_pdf, 1, d["zoom"], plate="Cyan"), "the Cyan film")
    key("v", "v", "v")
    d = wait_for(lambda d: d["plane_name"] == "Black" and d["sharp"], "the Black film")
    matches_gs(d, gs_render(a_pdf, 1, d["zoom"], plate="Black"), "the Black film")
    key("c")
    wait_for(lambda d: d["plane"] is None and d["sharp"], "the composite again")

    key("equal")
    wait_for(lambda d: d["zoom"] == 1 and d["fit"] == "free", "100 %")
    key("minus")
    wait_for(lambda d: d["zoom"] == 0.75, "75 %")
    key("ctrl+0")
    d = wait_for(lambda d: d["fit"] == "page" and d["zoom"] == zoom, "the fit page again")

    # The page is centred in the canvas: hiding the strip (right) or the sidebar (left) moves
    # it by half of the width that the canvas gains.
    x0 = d["page_rect"][0]
    key("F4")
    d = wait_for(lambda d: not d["pages_strip_shown"] and d["page_rect"][0] != x0, "F4")
    if abs(d["page_rect"][0] - (x0 + 68)) > 1:
        fail("F4 moved the page from %s to %s" % (x0, d["page_rect"][0]))
    x0 = d["page_rect"][0]
    key("ctrl+b")
    d = wait_for(lambda d: not d["sidebar_shown"] and d["page_rect"][0] != x0, "Ctrl+B")
    if abs(d["page_rect"][0] - (x0 - (272 - 52) / 2)) > 1:
        fail("Ctrl+B moved the page from %s to %s" % (x0, d["page_rect"][0]))

    key("ctrl+w")
    wait_for(lambda d: d["title"] == "b.pdf - Tunsel", "b.pdf after closing a.pdf")
    key("ctrl+w")
    wait_for(lambda d: d["title"] == "Tunsel" and not d["shows_page"] and d["tabs"] == []
             and d["text"] == EMPTY_STATE, "no tab")
    viewer.kill()
    viewer.wait()

    # A file that is not a PDF gets a tab with its error and no page; the other tab still
    # shows its page.
    os.remove(report)
    viewer = subprocess.Popen([tunsel, a_pdf, bad_pdf], env=env, stderr=subprocess.DEVNULL)
    children.append(viewer)
    d = wait_for(lambda d: d["title"] == "bad.pdf - Tunsel" and len(d["tabs"]) == 2, "bad.pdf")
    time.sleep(0.3)
    d = state()
    if d["shows_page"] or not d["text"].startswith("bad.pdf: "):
        fail("the tab of bad.pdf shows %r" % d["text"])
    wid = subprocess.run(["xdotool", "search", "--name", "bad.pdf - Tunsel"], env=env,
                         capture_output=True, text=True).stdout.split()[0]
    focus_window(env, wid)
    key("ctrl+shift+Tab")
    wait_for(lambda d: d["title"] == "a.pdf - Tunsel" and d["shows_page"], "a.pdf's page")
    print("viewer: ok")
finally:
    cleanup()
