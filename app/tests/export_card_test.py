#!/usr/bin/env python3
"""End-to-end test of the export card under Xvfb: Ctrl+E opens it over a two-page document
with the spots `Varnish, gloss` and `Gold "A"`; the kinds' options and the minimum-width
field; a backdrop press closes it; Separations of all pages at 150 dpi through the save
dialog writes page folders equal to render_separations' and the status row says so.
    export_card_test.py TUNSEL TUNSEL_DEV
Every wait is bounded; the window reports what it shows through TUNSEL_WINDOW_REPORT."""
import filecmp
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_fixture import end_children, write_pdf  # noqa: E402
from window_report import focus_window, poll_report, read_report, wait_for_report  # noqa: E402
from window_report import window_env  # noqa: E402
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1])
driver = os.path.abspath(sys.argv[2])
tmp = tempfile.mkdtemp()
children = []


def fail(message):
    sys.exit("FAIL: " + message)


SPOTS = ("/Resources << /ColorSpace << "
         "/CS0 [/Separation /Varnish#2C#20gloss /DeviceCMYK "
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0.2 0] /N 1 >>] "
         "/CS1 [/Separation /Gold#20#22A#22 /DeviceCMYK "
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.3 1 0.1] /N 1 >>] >> >>")
CONTENT = ("1 0 0 0 k 0 0 144 180 re f /CS0 cs 1 scn 150 0 100 100 re f "
           "/CS1 cs 0.5 scn 0 200 100 100 re f")


def main():
    display = start_display(children)
    if display is None:
        fail("Xvfb did not start")
    report = os.path.join(tmp, "window.json")
    doc = os.path.join(tmp, "doc.pdf")
    write_pdf(doc, [(288, 360, SPOTS, CONTENT)] * 2)
    env = window_env(display, report, tmp)

    def xdo(*args):
        return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                              text=True, timeout=20).stdout

    def wait_for(condition, what, timeout=20):
        return wait_for_report(report, condition, what, timeout)

    def click(control_id, button="1"):
        d = wait_for(lambda d: control_id in d["controls"], control_id)
        x, y, w, h = d["controls"][control_id]
        xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
        xdo("click", button)

    viewer = subprocess.Popen([tunsel, doc], env=env, stderr=subprocess.DEVNULL, cwd=tmp)
    children.append(viewer)
    wait_for(lambda d: d["title"] == "doc.pdf - Tunsel" and d["sharp"], "doc.pdf", 60)
    wid = xdo("search", "--sync", "--name", "doc.pdf - Tunsel").split()[0]
    focus_window(env, wid)

    xdo("key", "ctrl+e")
    d = wait_for(lambda d: d["export_open"] and "export-format-7" in d["controls"], "the card")
    x, y, w, _ = d["controls"]["export"]
    if w != 360:
        fail("the card is %d wide" % w)
    for needed in ("export-pages-current", "export-pages-all", "export-dpi-300", "export-start"):
        if needed not in d["controls"]:
            fail("Separations shows no %s: %s" % (needed, sorted(d["controls"])))

    # Minimum line width: "abc" disables "Export…", "0,3" enables it.
    click("export-format-7")
    wait_for(lambda d: "export-min-width" in d["controls"], "the minimum-width field")
    click("export-min-width")
    xdo("key", "ctrl+a")
    xdo("type", "abc")
    wait_for(lambda d: not d["export_start_enabled"], "Export… disabled by abc")
    xdo("key", "ctrl+a")
    xdo("type", "0,3")
    wait_for(lambda d: d["export_start_enabled"], "Export… enabled by 0,3")

    # RIP-safe PDF: no pages group, only the pre-blend switch.
    click("export-format-4")
    d = wait_for(lambda d: "export-preblend" in d["controls"], "the pre-blend switch")
    if "export-pages-all" in d["controls"]:
        fail("RIP-safe PDF shows the pages group")

    # A right-button press on the backdrop beside the card closes it.
    xdo("mousemove", "--sync", str(x + 600), str(y + 200))
    xdo("click", "3")
    wait_for(lambda d: not d["export_open"], "the card closed by the backdrop")

    # Separations of every page at 150 dpi, through the save dialog.
    xdo("key", "ctrl+e")
    click("export-format-0")
    click("export-pages-all")
    click("export-dpi-150")
    wait_for(lambda d: "export-dpi-150" in d["controls"], "150 dpi")
    before = set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], env=env,
                                capture_output=True, text=True, timeout=20).stdout.split())
    click("export-start")
    out = os.path.join(tmp, "doc-separations")
    deadline = time.monotonic() + 30
    dialog = None
    while dialog is None and time.monotonic() < deadline:
        now = set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], env=env,
                                 capture_output=True, text=True, timeout=20).stdout.split())
        fresh = sorted(now - before - {wid})
        dialog = fresh[-1] if fresh else None
        time.sleep(0.2)
    if dialog is None:
        fail("no save dialog opened")
    focus_window(env, dialog)
    xdo("key", "ctrl+a")
    xdo("type", out)
    xdo("key", "Return")
    d = wait_for(lambda d: d["export"].startswith("Saved separations"), "the saved row", 60)
    if d["export"] != "Saved separations: Pages: 2. doc-separations":
        fail("status row %r" % d["export"])

    tool = os.path.join(tmp, "tool")
    args = json.dumps({"path": doc, "out_dir": tool, "dpi": 150, "overprint": True})
    subprocess.run([driver, "tool", "render_separations", args], check=True,
                   capture_output=True, timeout=60)
    for page in ("page-1", "page-2"):
        ours, theirs = os.path.join(out, page), os.path.join(tool, page)
        names = sorted(os.listdir(theirs))
        if sorted(os.listdir(ours)) != names:
            fail("%s holds %s, the tool's %s" % (page, sorted(os.listdir(ours)), names))
        for name in names:
            if name == "manifest.json":
                a = json.load(open(os.path.join(ours, name)))
                b = json.load(open(os.path.join(theirs, name)))
                a.pop("timings_ms")
                b.pop("timings_ms")
                if a != b:
                    fail("%s manifest differs: %s / %s" % (page, a, b))
            elif not filecmp.cmp(os.path.join(ours, name), os.path.join(theirs, name), False):
                fail("%s/%s differs from the tool's" % (page, name))
    spots = [c["name"] for c in json.load(open(os.path.join(out, "page-1", "manifest.json")))
             ["colorants"] if c["kind"] == "spot"]
    if spots != ["Varnish, gloss", 'Gold "A"']:
        fail("spots %r" % spots)
    viewer.terminate()
    viewer.wait(timeout=10)
    print("ok")


try:
    main()
finally:
    end_children(children)
    shutil.rmtree(tmp, ignore_errors=True)
