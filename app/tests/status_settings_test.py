#!/usr/bin/env python3
"""End-to-end tests of the status bar, the settings card, the Open dialog, the bench and the
self-test.
    status_settings_test.py TUNSEL bench      no display: the bench table and its errors, the
                                              offscreen self-test
    status_settings_test.py TUNSEL window     under Xvfb: the local MCP server and the card's
                                              switches, the status bar, Ctrl+O in three
                                              languages
Every wait is bounded; the window reports what it shows through TUNSEL_WINDOW_REPORT."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_fixture import end_children, write_pdf  # noqa: E402
from window_report import (click_control, focus_window, poll_report, read_report,  # noqa: E402
                           screenshot, wait_for_report, window_env)
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1])
part = sys.argv[2]
catalogs = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "i18n",
                        "catalog")
tmp = tempfile.mkdtemp()
children = []
MM = 72 / 25.4


def fail(message):
    sys.exit("FAIL: " + message)


def translation(code, english):
    with open(os.path.join(catalogs, code + ".json"), encoding="utf-8") as f:
        return json.load(f)[english]


def cleanup():
    end_children(children)
    shutil.rmtree(tmp, ignore_errors=True)


A4 = (595.2756, 841.8898)
# Cyan on the left half, solid black lower right.
A4_CONTENT = "1 0 0 0 k 40 400 200 300 re f 0 0 0 1 k 320 80 220 250 re f"


def bench_part():
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM",
                                                             "WAYLAND_DISPLAY")}
    a_pdf = os.path.join(tmp, "a.pdf")
    write_pdf(a_pdf, [(A4[0], A4[1], "", A4_CONTENT)] * 3)
    # Without a display the window cannot open: a message and status 1, never Qt's abort.
    for env, args in ((bare, ["a.pdf"]), (dict(bare, DISPLAY=":79"), ["a.pdf"]),
                      (bare, ["--self-test", "a.pdf"])):
        run = subprocess.run([tunsel, "--settings", os.path.join(tmp, "no-display.json")] + args,
                             cwd=tmp, env=env, capture_output=True, text=True, timeout=60)
        if run.returncode != 1 or "error: cannot open the window: " not in run.stderr:
            fail("without a display %s: status %d, %r" % (args, run.returncode, run.stderr))
    run = subprocess.run([tunsel, "--bench", "a.pdf", "--scale", "2"], cwd=tmp, env=bare,
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail("bench: status %d, %r" % (run.returncode, run.stderr))
    lines = run.stdout.split("\n")
    if lines[0] != "a.pdf page 1, display scale 2, profile no":
        fail("bench first line %r" % lines[0])
    if not re.fullmatch(r"record \(once per page\): \d+\.\d ms", lines[1]):
        fail("bench record line %r" % lines[1])
    header = ("zoom   dpi   page px          overview px    ms    tiles   ms     MB   exact  "
              "sharp ms")
    if lines[2] != header or len(lines[2]) + 1 != 87:
        fail("bench header %r" % lines[2])
    rows = lines[3:7]
    expected = [(100, 144, 1191, 1684), (200, 288, 2381, 3368), (400, 576, 4762, 6735),
                (800, 1152, 9524, 13470)]
    for row, (zoom, dpi, w, h) in zip(rows, expected):
        m = re.fullmatch(r"\s*(\d+)% +(\d+) +(\d+) x (\d+) +(\d+) x (\d+) +(\d+) +(\d+) +(\d+) +"
                         r"(\d+\.\d) +(-|yes|NO) +(\d+)", row)
        if not m:
            fail("bench row %r" % row)
        g = m.groups()
        if tuple(int(v) for v in g[:4]) != (zoom, dpi, w, h):
            fail("bench row %r: not %s" % (row, (zoom, dpi, w, h)))
        ow, oh, tiles, mib, exact = int(g[4]), int(g[5]), int(g[7]), float(g[9]), g[10]
        if ow * oh > 4000000 or (ow, oh) > (w, h):
            fail("bench row %r: overview over the cap" % row)
        if zoom == 100:
            if (ow, oh, tiles, exact) != (w, h, 0, "-"):
                fail("bench first row %r" % row)
        elif exact != "yes" or tiles == 0 or mib > tiles * 1.0 + 0.05:
            fail("bench tiled row %r" % row)
    if len(lines) != 8 or lines[7] != "" or len(run.stdout.split("\n")[2]) != 86:
        fail("bench output %r" % run.stdout)

    for args, message in [(["--bench", "a.pdf", "--page", "0"], "error: the file has 3 pages\n"),
                          (["--bench", "a.pdf", "--page", "4"], "error: the file has 3 pages\n"),
                          (["--bench", "missing.pdf"],
                           "error: missing.pdf: No such file or directory\n")]:
        run = subprocess.run([tunsel, *args], cwd=tmp, env=bare, capture_output=True, text=True,
                             timeout=60)
        if run.returncode != 1 or run.stderr != message:
            fail("%s: status %d, %r" % (args, run.returncode, run.stderr))

    # The self-test on a large page at 144 dpi needs the 15 tiles of its simulated view.
    big = os.path.join(tmp, "big.pdf")
    write_pdf(big, [(1000 * MM, 700 * MM, "", "0 0 0 1 k 100 100 1000 1000 re f")])
    env = dict(bare, QT_QPA_PLATFORM="offscreen", LANG="C")
    run = subprocess.run([tunsel, "--self-test", "--zoom", "3", big], env=env,
                         capture_output=True, text=True, timeout=60)
    ok = [l for l in run.stderr.split("\n") if l.startswith("self-test: OK: ")]
    # The 5 x 3 tiles of the view centred on the page and the ring of tiles around them.
    m = re.search(r"(\d+) tiles at 144 dpi, \d+ tiles rendered, (\d+)\.0 MB in the tile cache",
                  ok[0] if ok else "")
    if run.returncode != 0 or len(ok) != 1 or not m or m.group(1) != "35" or m.group(2) != "35":
        fail("self-test: status %d, %r" % (run.returncode, run.stderr))
    lines = run.stderr.rstrip("\n").split("\n")
    if not lines[-1].startswith("self-test: pan: 120 frames: ") or \
            lines.index(ok[0]) > len(lines) - 2:
        fail("self-test: no pan line after the OK line: %r" % run.stderr)
    broken = os.path.join(tmp, "broken.pdf")
    with open(broken, "w") as f:
        f.write("not a PDF")
    for path in (broken, os.path.join(tmp, "missing.pdf")):
        run = subprocess.run([tunsel, "--self-test", path], env=env, capture_output=True,
                             text=True, timeout=60)
        if run.returncode != 2 or "self-test: FAILED: " not in run.stderr:
            fail("self-test of %s: status %d, %r" % (path, run.returncode, run.stderr))
    print("bench and self-test: ok")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def window_part():
    display = start_display(children)
    if display is None:
        fail("Xvfb did not start")
    report = os.path.join(tmp, "window.json")
    roaming = os.path.join(tmp, "roaming")
    settings_dir = os.path.join(roaming, "Tunsel")
    settings = os.path.join(settings_dir, "settings.json")
    os.makedirs(settings_dir)
    port = free_port()
    with open(settings, "w") as f:
        json.dump({"mcp_enabled": True, "mcp_port": port}, f)
    a_pdf = os.path.join(tmp, "a.pdf")
    b_pdf = os.path.join(tmp, "b.pdf")
    trim = "/TrimBox [%g %g %g %g]" % (3 * MM, 3 * MM, A4[0] - 3 * MM, A4[1] - 3 * MM)
    write_pdf(a_pdf, [(A4[0], A4[1], trim, A4_CONTENT)])
    write_pdf(b_pdf, [(200, 100, "", "0 1 0 0 k 0 0 50 50 re f")])
    base = window_env(display, report, tmp)

    def state():
        return read_report(report)

    def wait_for(condition, what, timeout=20):
        return wait_for_report(report, condition, what, timeout)

    def xdo(env, *args):
        return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                              text=True, timeout=20).stdout

    def start(env, *files):
        if os.path.exists(report):
            os.remove(report)
        # Started in tmp: the Open dialog starts in the working folder, where b.pdf is.
        viewer = subprocess.Popen([tunsel, *files], env=env, stderr=subprocess.DEVNULL, cwd=tmp)
        children.append(viewer)
        # A start on a loaded machine (other tests rendering beside it) can take long.
        d = wait_for(lambda d: d["title"] == "a.pdf - Tunsel" and d["sharp"], "a.pdf", 60)
        wid = xdo(env, "search", "--sync", "--name", "a.pdf - Tunsel").split()[0]
        focus_window(env, wid)
        return viewer, d

    def stop(viewer):
        viewer.terminate()
        try:
            viewer.wait(timeout=10)
        except subprocess.TimeoutExpired:
            viewer.kill()
            viewer.wait()

    def ping(token):
        request = urllib.request.Request(
            "http://127.0.0.1:%d/mcp" % port, data=b'{"jsonrpc":"2.0","method":"ping","id":7}',
            headers={"Content-Type": "application/json",
                     "Accept": "application/json, text/event-stream",
                     "Authorization": "Bearer " + token})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read())

    def settings_text(mcp, boxes):
        return ('{\n  "language": "system",\n  "unit": "mm",\n  "appearance": "system",\n'
                '  "page_boxes": %s,\n  "mcp_enabled": %s,\n  "mcp_port": %d\n}\n'
                % ("true" if boxes else "false", "true" if mcp else "false", port))

    def wait_file(text, what):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(settings) as f:
                if f.read() == text:
                    return
            time.sleep(0.05)
        fail("settings.json never read %s: %r" % (what, open(settings).read()))

    viewer, d = start(base, a_pdf)
    mcp = "http://127.0.0.1:%d/mcp" % port
    d = wait_for(lambda d: d["mcp_url"] == mcp, "the MCP server")
    with open(os.path.join(settings_dir, "mcp-token")) as f:
        token = f.read().strip()
    if ping(token) != {"jsonrpc": "2.0", "id": 7, "result": {}}:
        fail("the MCP ping")
    try:
        ping("0" * len(token) if token[0] != "0" else "1" * len(token))
        fail("a wrong token was answered")
    except urllib.error.HTTPError as e:
        if e.code != 401:
            fail("a wrong token: HTTP %d" % e.code)

    # The status bar: plane label, page caption, render statistics, the readout over black.
    if d["status"] != "Composite" or d["page_caption"] != "204 × 291 mm + 3 mm bleed":
        fail("status bar %r, caption %r" % (d["status"], d["page_caption"]))
    if not re.match(r"render \d+ ms · \d+ × \d+ px", d["render_stats"]):
        fail("render statistics %r" % d["render_stats"])
    x, y, pw, ph = d["page_rect"]
    scale = pw / A4[0]
    black = (x + (320 + 110) * scale + d["window_at"][0],
             y + (A4[1] - 80 - 125) * scale + d["window_at"][1])
    xdo(base, "mousemove", "--sync", str(int(black[0])), str(int(black[1])))
    d = wait_for(lambda d: d["ink_readout"].endswith("K 100%  total 100%"), "the black readout")
    if not re.match(r"\d+\.\d, \d+\.\d mm  (\S+ 0%  )*K 100%  total 100%$", d["ink_readout"]):
        fail("readout %r" % d["ink_readout"])
    # The page moves under the still pointer: the wheel takes it away and the readout goes;
    # back under the pointer, the same point reads again; a zoom by key samples anew.
    xdo(base, "click", "--repeat", "25", "--delay", "5", "5")
    wait_for(lambda d: d["ink_readout"] == "", "no readout once the page scrolled away")
    screenshot(base, "readout-after-wheel-pan")
    xdo(base, "click", "--repeat", "25", "--delay", "5", "4")
    wait_for(lambda d: d["ink_readout"].endswith("K 100%  total 100%"), "the readout back")
    before = d["ink_readout"]
    xdo(base, "key", "ctrl+plus")
    wait_for(lambda d: d["ink_readout"] != before, "a new sample after the zoom")
    xdo(base, "key", "ctrl+0")
    xdo(base, "key", "v")
    wait_for(lambda d: d["status"] == "Cyan", "Cyan after v")

    # The card: the MCP switch stops the server and saves; on again the same port and token.
    xdo(base, "key", "ctrl+comma")
    wait_for(lambda d: d["settings_open"] and "mcp-enabled" in d["controls"], "the card")
    click_control(base, report, "mcp-enabled")
    wait_for(lambda d: d["mcp_url"] is None and d["mcp_error"] is None, "the server stopped")
    wait_file(settings_text(False, True), "the server off")
    try:
        ping(token)
        fail("the stopped server answered")
    except urllib.error.URLError:
        pass
    click_control(base, report, "mcp-enabled")
    wait_for(lambda d: d["mcp_url"] == mcp, "the server again")
    wait_file(settings_text(True, True), "the server on")
    if ping(token)["result"] != {}:
        fail("the ping after the restart")
    click_control(base, report, "page-boxes")
    wait_for(lambda d: not d["page_boxes"], "the page boxes off")
    wait_file(settings_text(True, False), "the page boxes off")
    xdo(base, "key", "Escape")
    wait_for(lambda d: not d["settings_open"], "the card closed")

    # Ctrl+O: the dialog's title, and a typed name opens in a new tab.
    def b_tab(d):
        return len(d["tabs"]) == 2 and d["title"] == "b.pdf - Tunsel"

    def open_dialogs():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Open PDF$"],
                               env=base, capture_output=True, text=True, timeout=20)
        return found.stdout.split()

    # The dialog's completer pops up at the first letter; keys that arrive while it appears
    # can be lost on a busy machine, so the rest of the name follows once it is up. A try that
    # still fails leaves the dialog, its "not found" box or the completer open: Escape closes
    # the top one and the name is typed again (the dialog is opened again if it went).
    xdo(base, "key", "ctrl+o")
    xdo(base, "search", "--sync", "--onlyvisible", "--name", "^Open PDF$")
    for _ in range(4):
        dialogs = open_dialogs()
        if not dialogs:
            focus_window(base, xdo(base, "search", "--name", "a.pdf - Tunsel").split()[0])
            xdo(base, "key", "ctrl+o")
            dialogs = xdo(base, "search", "--sync", "--onlyvisible", "--name",
                          "^Open PDF$").split()
        focus_window(base, dialogs[-1])
        xdo(base, "key", "ctrl+a")
        xdo(base, "type", "b")
        time.sleep(1)
        xdo(base, "type", ".pdf")
        time.sleep(0.5)
        xdo(base, "key", "Return")
        if poll_report(report, b_tab, 10)[0]:
            break
        xdo(base, "key", "Escape")
    wait_for(b_tab, "b.pdf's tab")
    stop(viewer)

    # A new start keeps both switches; LANGUAGE=pl names the dialog in Polish, and the
    # settings' German wins over it.
    for language, expected in ((None, "pl"), ("de", "de")):
        if language:
            with open(settings, "w") as f:
                f.write(settings_text(True, False).replace('"system",\n  "unit"',
                                                           '"de",\n  "unit"'))
        viewer, d = start(dict(base, LANGUAGE="pl"), a_pdf)
        d = wait_for(lambda d: d["mcp_url"] == mcp, "the server after a new start")
        if d["page_boxes"]:
            fail("the page boxes came back on")
        xdo(base, "key", "ctrl+o")
        title = translation(expected, "Open PDF")
        # xdotool's patterns work on bytes: any run of other characters than ASCII matches.
        xdo(base, "search", "--sync", "--name", "^%s$" % re.sub(r"[^\x00-\x7f]+", ".*", title))
        stop(viewer)

    # Dark and Ukrainian: every control of the card stays inside its 320 px.
    with open(settings, "w") as f:
        json.dump({"language": "uk", "appearance": "dark", "mcp_enabled": False}, f)
    viewer, d = start(base, a_pdf)
    screenshot(base, "dark-theme")
    xdo(base, "key", "ctrl+comma")
    ids = ("settings-card", "page-boxes", "mcp-enabled", "pdf-register", "pdf-default",
           "pdf-unregister")
    d = wait_for(lambda d: all(i in d["controls"] for i in ids), "the Ukrainian card")
    time.sleep(0.3)
    d = state()
    cx, cy, cw, ch = d["controls"]["settings-card"]
    if cw != 320:
        fail("the card is %d wide" % cw)
    for control in ids[1:]:
        x, y, w, h = d["controls"][control]
        if x < cx or x + w > cx + cw:
            fail("%s at %s reaches out of the card at %s" % (control, (x, w), (cx, cw)))
    screenshot(base, "ukrainian-card")
    stop(viewer)
    print("status bar and settings card: ok")


try:
    if part == "bench":
        bench_part()
    else:
        window_part()
finally:
    cleanup()
