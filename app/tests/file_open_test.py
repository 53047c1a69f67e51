#!/usr/bin/env python3
"""End-to-end test of opening a PDF from the desktop under a virtual X display, with the
per-user folders of a scratch folder: after the settings card's "Enable PDF integration" and
"Choose default PDF app…", xdg-mime answers the program's entry for application/pdf,
`xdg-open b.pdf` and `gio open c.pdf` hand their files to the running window, and with no
window running `xdg-open a.pdf` starts the program with a.pdf.
    file_open_test.py TUNSEL
Skipped (77) without xdg-open; the gio step without gio."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_fixture import end_children, write_pdf  # noqa: E402
from window_report import (click_control, focus_window, read_report,  # noqa: E402
                           wait_for_report, window_env)
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1])


def fail(message):
    sys.exit("FAIL: " + message)


def window_id(env, title):
    for _ in range(200):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=env,
                               capture_output=True, text=True, timeout=20).stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    fail("no window named %s" % title)


def main():
    if shutil.which("xdg-open") is None or shutil.which("xdg-mime") is None:
        print("no xdg-open or xdg-mime: skipped")
        sys.exit(77)
    tmp = tempfile.mkdtemp()
    children = []
    opener = None
    try:
        display = start_display(children)
        if display is None:
            fail("Xvfb did not start")
        report = os.path.join(tmp, "window.json")
        env = window_env(display, report, tmp)
        # No desktop environment: xdg-open and gio go by the MIME associations alone.
        for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                     "KDE_FULL_SESSION", "DBUS_SESSION_BUS_ADDRESS", "BROWSER"):
            env.pop(name, None)
        env.update(XDG_DATA_HOME=os.path.join(tmp, "data"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        files = {}
        for name in ("a", "b", "c"):
            files[name] = os.path.join(tmp, "%s folder" % name, name + ".pdf")
            os.makedirs(os.path.dirname(files[name]))
            write_pdf(files[name], [(200, 200, "", "0 0 1 rg 20 20 160 160 re f")])

        # The settings card's "Enable PDF integration" and "Choose default PDF app…".
        viewer = subprocess.Popen([tunsel], env=env, stderr=subprocess.DEVNULL)
        children.append(viewer)
        wait_for_report(report, lambda d: d["tabs"] == [] and d["shown_on_screen"],
                        "the empty window", 30)
        focus_window(env, window_id(env, "^Tunsel$"))
        subprocess.run(["xdotool", "key", "ctrl+comma"], env=env, check=True, timeout=20)
        for control in ("pdf-register", "pdf-default"):
            click_control(env, report, control)
            time.sleep(0.5)
        deadline = time.monotonic() + 20
        answer = ""
        while time.monotonic() < deadline and answer != "tunsel.desktop":
            answer = subprocess.run(["xdg-mime", "query", "default", "application/pdf"],
                                    env=env, capture_output=True, text=True,
                                    timeout=60).stdout.strip()
            time.sleep(0.2)
        if answer != "tunsel.desktop":
            fail("xdg-mime answers %r as the default" % answer)
        subprocess.run(["xdotool", "key", "Escape"], env=env, check=True, timeout=20)

        # Each file opened from the desktop reaches the running window, as a tab of its own.
        activations = read_report(report)["activations"]
        openers = [["xdg-open", files["b"]]]
        if shutil.which("gio") is not None:
            openers.append(["gio", "open", files["c"]])
        expected = []
        for command in openers:
            expected.append(command[-1])
            subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=60)
            d = wait_for_report(report, lambda d: d["tabs"] == expected,
                                "%s from %s in the running window" % (command[-1], command[0]),
                                60)
        if d["activations"] <= activations:
            fail("the window was not brought forward: %s" % d["activations"])
        viewer.kill()
        viewer.wait()

        # With no window running, the program starts with the file, in the opener's process
        # group.
        os.remove(report)
        opener = subprocess.Popen(["xdg-open", files["a"]], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for_report(report, lambda d: d["tabs"] == [files["a"]] and d["shows_page"],
                        "a.pdf opened by xdg-open", 60)
        print("file-open: ok (%s)" % ", ".join(c[0] for c in openers))
    finally:
        if opener is not None:
            try:
                os.killpg(opener.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            opener.wait()
        end_children(children)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
