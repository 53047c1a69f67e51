#!/usr/bin/env python3
"""End-to-end test of the imposition view under Xvfb, over a two-page 90 × 50 mm card with
3 mm bleed: Impose shows the SRA3 sheet view with its sheet page line and footer; Export
imposed PDF… writes the bytes of the driver's impose tool for the default setup (two SRA3
sheets, a sound file) and refuses the same name again; Export cut guide… writes the tool's
cut guide; Save as preset… writes the preset library's own presets.json and refuses to save
over a file another program changed; the Finishing and Sheet select fields, driven by keys,
make a free grid on A4 whose export equals the tool's again.
    imposition_test.py TUNSEL TUNSEL_DEV
Every wait is bounded; the window reports what it shows through TUNSEL_WINDOW_REPORT."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_fixture import end_children, write_pdf  # noqa: E402
from window_report import (click_control, focus_window, poll_report, settle_report,  # noqa: E402
                           window_env)
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1])
driver = os.path.abspath(sys.argv[2])
tmp = tempfile.mkdtemp()
children = []
MM = 72 / 25.4
FOOTER = "Imposition preview · finished 90 × 50 mm · source PDF is kept"


def fail(message):
    sys.exit("FAIL: " + message)


def card_pdf(path):
    w, h, b = 96 * MM, 56 * MM, 3 * MM
    boxes = "/TrimBox [%g %g %g %g] /BleedBox [0 0 %g %g]" % (b, b, w - b, h - b, w, h)
    content = "0 1 1 0 k 0 0 %g %g re f 0 0 0 1 k %g %g 40 20 re f" % (w, h, b + 10, b + 10)
    write_pdf(path, [(w, h, boxes, content)] * 2)


def tool_output(card, setup, name):
    """The driver's impose tool with the request of `setup` (none: the default setup): the
    imposed PDF and the cut guide, when the setup has one."""
    command = [driver, "impose-setup"]
    if setup is not None:
        setup_path = os.path.join(tmp, name + "-setup.json")
        with open(setup_path, "w") as f:
            json.dump(setup, f)
        command += ["--setup", setup_path]
    printed = json.loads(subprocess.run(command, capture_output=True, check=True,
                                        timeout=60).stdout)
    out, guide = os.path.join(tmp, name + ".pdf"), os.path.join(tmp, name + "-guide.pdf")
    args = {"path": card, "out": out, "request": printed["request"]}
    if printed["setup"]["finishing"] != "FREE":
        args["cut_guide_out"] = guide
    subprocess.run([driver, "tool", "impose", json.dumps(args)], check=True, capture_output=True,
                   timeout=60)
    return printed["setup"], out, guide


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def sheet_sizes(path):
    info = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "99", path], capture_output=True,
                          text=True, check=True, timeout=30).stdout
    # "Page    1 size: 907.088 x 1275.59 pts": each sheet's size to the hundredth of a point.
    sizes = []
    for line in info.splitlines():
        if line.startswith("Page") and " size:" in line:
            w, _, h = line.split("size:")[1].split()[:3]
            sizes.append((round(float(w), 2), round(float(h), 2)))
    return sizes


def main():
    display = start_display(children)
    if display is None:
        fail("Xvfb did not start")
    report = os.path.join(tmp, "window.json")
    exports = os.path.join(tmp, "job")
    os.makedirs(exports)
    card = os.path.join(exports, "card.pdf")
    card_pdf(card)
    env = window_env(display, report, tmp)
    # Every per-user folder inside the scratch folder, the file dialog's too.
    for name, below in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                        ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                        ("XDG_STATE_HOME", "state")):
        env[name] = os.path.join(tmp, below)
        os.makedirs(env[name], exist_ok=True)

    def xdo(*args):
        return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                              text=True, timeout=20).stdout

    def wait_for(condition, what, timeout=30):
        shown, d = poll_report(report, condition, timeout)
        if not shown:
            shown = {k: d.get(k) for k in ("imposition", "export", "controls")} if d else None
            fail("the window never showed %s: %s" % (what, shown))
        return d

    def imposition(d):
        return d.get("imposition") or {}

    def click(control_id):
        click_control(env, report, control_id, 30)

    def scroll_section(down):
        # The section's body scrolls: its foot holds the exports, its head the select fields.
        x, y, w, h = wait_for(lambda d: "imposition-scroll" in d["controls"],
                              "the Imposition section")["controls"]["imposition-scroll"]
        xdo("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
        xdo("click", "--repeat", "15", "--delay", "20", "5" if down else "4")
        settle_report(report, 1.0, 15)

    def dialogs():
        return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Save As$"],
                                  env=env, capture_output=True, text=True,
                                  timeout=20).stdout.split())

    def save_through_dialog(control_id, name=None):
        # The dialog opens on the document's folder with the suggested name; `name` replaces it.
        scroll_section(True)
        before = dialogs()
        click(control_id)
        deadline = time.monotonic() + 30
        dialog = None
        while dialog is None and time.monotonic() < deadline:
            fresh = sorted(dialogs() - before)
            dialog = fresh[-1] if fresh else None
            time.sleep(0.2)
        if dialog is None:
            fail("%s opened no save dialog" % control_id)
        focus_window(env, dialog)
        time.sleep(0.5)  # the name field takes the keys once the dialog has settled
        if name is not None:
            xdo("key", "ctrl+a")
            xdo("type", "--delay", "40", name)
        xdo("key", "Return")
        deadline = time.monotonic() + 20
        while dialog in dialogs() and time.monotonic() < deadline:
            time.sleep(0.2)
        focus_window(env, wid)

    def preview_current(d):
        # The status box over the sheet goes once the preview is current.
        return "imposition-status-box" not in d["controls"]

    viewer = subprocess.Popen([tunsel, card], env=env, stderr=subprocess.DEVNULL, cwd=tmp)
    children.append(viewer)
    wait_for(lambda d: d["title"] == "card.pdf - Tunsel" and d["page_count"] == 2, "card.pdf", 60)
    wid = xdo("search", "--sync", "--name", "card.pdf - Tunsel").split()[0]
    focus_window(env, wid)

    click("impose")
    needed = ("imposition-controls", "imposition-viewport", "impose-source", "impose-prev",
              "impose-next", "impose-sheet-0", "impose-sheet-1")
    d = wait_for(lambda d: imposition(d).get("title") == "SRA3 · 320 × 450 mm"
                 and all(c in d["controls"] for c in needed), "the sheet view")
    if imposition(d)["sheet_page"] != "Sheet page 1 / 2":
        fail("sheet page line %r" % imposition(d)["sheet_page"])
    if imposition(d)["footer"] != FOOTER:
        fail("footer %r" % imposition(d)["footer"])
    if "impose-sheet-2" in d["controls"]:
        fail("more than two sheet pages: %s" % sorted(d["controls"]))
    wait_for(preview_current, "a current preview", 60)

    default_setup, tool_pdf, tool_guide = tool_output(card, None, "tool-sra3")
    ours = os.path.join(exports, "card-imposed.pdf")
    save_through_dialog("imposition-export")
    d = wait_for(lambda d: d["export"] == "Imposed PDF saved.", "the saved export")
    if read_bytes(ours) != read_bytes(tool_pdf):
        fail("the exported PDF differs from the tool's")
    if sheet_sizes(ours) != [(907.09, 1275.59)] * 2:
        fail("sheets %r" % sheet_sizes(ours))
    subprocess.run(["qpdf", "--check", ours], check=True, capture_output=True, timeout=30)

    # The same name again: the file and the folder stay as they were.
    listing = sorted(os.listdir(exports))
    save_through_dialog("imposition-export")
    d = wait_for(lambda d: (imposition(d).get("status") or "").startswith("Choose a new file. "),
                 "the refused export")
    if read_bytes(ours) != read_bytes(tool_pdf) or sorted(os.listdir(exports)) != listing:
        fail("a refused export changed %s" % exports)

    guide = os.path.join(exports, "card-cut-guide.pdf")
    save_through_dialog("imposition-guide")
    wait_for(lambda d: os.path.exists(guide) and d["export"] == "Cut guide PDF saved.",
             "the saved cut guide")
    if read_bytes(guide) != read_bytes(tool_guide):
        fail("the cut guide differs from the tool's")

    # "Save as preset…" with a typed name writes the library's own text beside the settings;
    # once another program changed the file, a second save leaves it and keeps the dialog.
    expected = os.path.join(tmp, "expected", "presets.json")
    os.makedirs(os.path.dirname(expected))
    subprocess.run([driver, "preset-library", expected], check=True, capture_output=True,
                   timeout=60, input=json.dumps(["save-new", "Shop cards", default_setup]) + "\n",
                   text=True)
    scroll_section(True)
    click("preset-save-as")
    click("preset-name")
    xdo("key", "ctrl+a")
    xdo("type", "--delay", "40", "Shop cards")
    click("preset-save-new")
    wait_for(lambda d: "preset-save-dialog" not in d["controls"], "the saved preset")
    saved = [os.path.join(a, f) for a, _, fs in os.walk(tmp) for f in fs
             if f == "presets.json" and a != os.path.dirname(expected)]
    if len(saved) != 1 or read_bytes(saved[0]) != read_bytes(expected):
        fail("presets.json %r differs from the library's own" % saved)
    with open(saved[0], "ab") as f:
        f.write(b" ")
    changed = read_bytes(saved[0])
    scroll_section(True)
    click("preset-save-as")
    click("preset-save-new")
    d = wait_for(lambda d: "preset-save-dialog" in d["controls"]
                 and imposition(d).get("status") is not None, "the refused save")
    if read_bytes(saved[0]) != changed:
        fail("a refused save changed presets.json")
    xdo("key", "Escape")
    wait_for(lambda d: "preset-save-dialog" not in d["controls"], "the dialog closed")

    # Finishing: AeroCut-only, down, down: Free grid. Sheet: SRA3, nine down: A4.
    scroll_section(False)
    click("impose-select-0-3")
    wait_for(lambda d: "impose-menu-0-3" in d["controls"], "the finishing list")
    for key in ("Down", "Down", "Return"):
        xdo("key", key)
    wait_for(lambda d: "impose-menu-0-3" not in d["controls"]
             and "imposition-guide" not in d["controls"], "a free grid without a cut guide")
    click("impose-select-0-0")
    wait_for(lambda d: "impose-menu-0-0" in d["controls"], "the sheet list")
    for key in ["Down"] * 9 + ["Return"]:
        xdo("key", key)
    wait_for(lambda d: imposition(d).get("title") == "A4 · 210 × 297 mm" and preview_current(d),
             "the A4 preview", 60)
    a4_setup = dict(default_setup, finishing="FREE", sheet=[210.0, 297.0])
    _, tool_a4, _ = tool_output(card, a4_setup, "tool-a4")
    ours_a4 = os.path.join(exports, "card-a4.pdf")
    save_through_dialog("imposition-export", "card-a4.pdf")
    wait_for(lambda d: os.path.exists(ours_a4), "the A4 export in %s" % exports)
    if read_bytes(ours_a4) != read_bytes(tool_a4):
        fail("the A4 export differs from the tool's")
    sizes = sheet_sizes(ours_a4)
    if not sizes or set(sizes) != {(595.28, 841.89)}:
        fail("A4 sheets %r" % sizes)
    viewer.terminate()
    viewer.wait(timeout=10)
    print("ok")


try:
    main()
finally:
    end_children(children)
    shutil.rmtree(tmp, ignore_errors=True)
