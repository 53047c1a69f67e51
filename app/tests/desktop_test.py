#!/usr/bin/env python3
"""End-to-end test of the desktop program under a virtual X display: a second launch hands its
file to the running window and ends; bad, oversized and stalled requests are answered "NO";
after the primary is killed the next launch is the primary; the window speaks the language of
the settings, else the system's; the self-test runs hidden.
    desktop_test.py TUNSEL
One Python process drives it all, so the test costs the program's own start-ups and little
else."""
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1])
src = os.environ.get("TUNSEL_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
tmp = tempfile.mkdtemp()
children = []
EMPTY_STATE = "Open a PDF file (Ctrl+O), or drop one here."


def fail(message):
    sys.exit("FAIL: " + message)


def cleanup():
    for child in children:
        if child.poll() is None:
            child.kill()
            child.wait()
    shutil.rmtree(tmp, ignore_errors=True)


report = os.path.join(tmp, "window.json")
env = dict(os.environ)
for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
    env.pop(name, None)
env.update(LANG="C", QT_QPA_PLATFORM="xcb", APPDATA=os.path.join(tmp, "roaming"),
           LOCALAPPDATA=os.path.join(tmp, "local"), TUNSEL_WINDOW_REPORT=report)


def wait_for(condition, what, timeout=30):
    deadline = time.monotonic() + timeout
    d = None
    while time.monotonic() < deadline:
        try:
            with open(report) as f:
                d = json.load(f)
            if condition(d):
                return d
        except (OSError, ValueError):
            pass
        time.sleep(0.05)
    fail("the window never showed %s: %s" % (what, d))


def start(args=(), extra_env=None, **kwargs):
    if os.path.exists(report):
        os.remove(report)
    run_env = dict(env, **(extra_env or {}))
    child = subprocess.Popen([tunsel, *args], env=run_env, stderr=subprocess.DEVNULL, **kwargs)
    children.append(child)
    return child


def stop(child, sig=signal.SIGTERM):
    child.send_signal(sig)
    child.wait()


def catalogue_text(lang, key):
    """The text the catalogue of `lang` has for `key` (English when it is not built in)."""
    path = os.path.join(src, "app", "i18n", "catalog", lang + ".json")
    if not os.path.exists(path):
        return key
    with open(path) as f:
        return json.load(f).get(key, key)


def ask(port, data):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(data)
        s.settimeout(10)
        return s.recv(2)


def framed(body):
    return struct.pack("<I", len(body)) + body


try:
    display = start_display(children)
    if display is None:
        fail("Xvfb did not start")
    env["DISPLAY"] = display
    shutil.copy(os.path.join(src, "samples", "sample.pdf"), os.path.join(tmp, "d.pdf"))
    d_pdf = os.path.join(tmp, "d.pdf")

    primary = start()
    wait_for(lambda d: d["shown_on_screen"] and d["text"] == EMPTY_STATE and d["tabs"] == [],
             "the empty state")
    endpoint = os.path.join(tmp, "local", "Tunsel", "desktop-instance.json")
    if os.stat(endpoint).st_mode & 0o777 != 0o600 or \
            os.stat(os.path.dirname(endpoint)).st_mode & 0o777 != 0o700:
        fail("the endpoint is not private")

    # The second launch hands d.pdf over (relative to its own folder) and ends with status 0.
    second = subprocess.run([tunsel, "d.pdf"], cwd=tmp, env=env, timeout=30,
                            stderr=subprocess.DEVNULL)
    if second.returncode != 0:
        fail("the second launch ended with %d" % second.returncode)
    wait_for(lambda d: d["tabs"] == [d_pdf] and d["activations"] == 1, "d.pdf")

    # Raw requests: a wrong token, an oversized length and a stall all get "NO".
    with open(endpoint) as f:
        point = json.load(f)
    token = list(point["token"])
    bad = token[:]
    bad[0] ^= 1
    if ask(point["port"], framed(json.dumps({"token": bad, "files": []}).encode())) != b"NO":
        fail("a wrong token was accepted")
    if ask(point["port"], struct.pack("<I", (1 << 20) + 1)) != b"NO":
        fail("an oversized request was accepted")
    started = time.monotonic()
    if ask(point["port"], struct.pack("<I", 100)) != b"NO" or time.monotonic() - started < 1.9:
        fail("a stalled request was not refused after its deadline")
    if ask(point["port"], framed(json.dumps({"token": token, "files": []}).encode())) != b"OK":
        fail("a good request was refused")
    wait_for(lambda d: d["activations"] == 2 and len(d["tabs"]) == 1, "the empty request")

    # A killed primary leaves no lock behind: the next launch is the primary.
    stop(primary, signal.SIGKILL)
    primary = start([d_pdf])
    wait_for(lambda d: d["shown_on_screen"] and d["tabs"] == [d_pdf], "the new primary's file")
    stop(primary)

    # The system language, then the settings' language over it.
    primary = start(extra_env={"LANGUAGE": "pl"})
    polish = catalogue_text("pl", EMPTY_STATE)
    wait_for(lambda d: d["text"] == polish, "the Polish empty state")
    stop(primary)
    os.makedirs(os.path.join(tmp, "roaming", "Tunsel"))
    with open(os.path.join(tmp, "roaming", "Tunsel", "settings.json"), "w") as f:
        f.write('{"language":"de"}')
    primary = start(extra_env={"LANGUAGE": "pl"})
    german = catalogue_text("de", EMPTY_STATE)
    wait_for(lambda d: d["text"] == german and d["language"] == "de", "the German empty state")
    stop(primary)

    # The self-test: hidden, free zoom 1.0 and three steps up, no hand-off at all.
    errors = os.path.join(tmp, "self-test.err")
    with open(errors, "w") as err:
        self_test = subprocess.Popen(
            [tunsel, "--self-test", "--zoom", "3", os.path.join(src, "samples", "sample.pdf")],
            env=dict(env, QT_QPA_PLATFORM="offscreen"), stderr=err)
    children.append(self_test)
    wait_for(lambda d: d["fit"] == "free" and d["zoom"] == 2 and not d["shown_on_screen"]
             and len(d["tabs"]) == 1, "the self-test state")
    deadline = time.monotonic() + 30
    line = "self-test: started: hidden window 1200 x 900, 1 of 1 files open, free zoom 2.00\n"
    while line not in open(errors).read() and time.monotonic() < deadline:
        time.sleep(0.05)
    if line not in open(errors).read():
        fail("self-test start: " + open(errors).read())
    stop(self_test)

    # A file that cannot be opened ends the self-test with status 2 and its message.
    missing = subprocess.run([tunsel, "--self-test", os.path.join(tmp, "missing.pdf")],
                             env=dict(env, QT_QPA_PLATFORM="offscreen"), timeout=60,
                             stderr=subprocess.PIPE, text=True)
    if missing.returncode != 2 or "self-test: FAILED: " not in missing.stderr or \
            "missing.pdf" not in missing.stderr:
        fail("self-test of a missing file: %d %s" % (missing.returncode, missing.stderr))
    print("desktop: ok")
finally:
    cleanup()
