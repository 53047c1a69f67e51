#!/usr/bin/env python3
"""End-to-end test of opening a PDF from the desktop under a virtual X display, with the
per-user folders of a scratch folder: after the program's entry is registered and chosen as
the default for application/pdf, `xdg-open a.pdf` starts the window with a.pdf, and
`xdg-open b.pdf` and `gio open c.pdf` hand their files to that running window.
    file_open_test.py TUNSEL TUNSEL_DEV
Skipped (77) without xdg-open; the gio step without gio."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_fixture import end_children, write_pdf  # noqa: E402
from window_report import read_report, wait_for_report, window_env  # noqa: E402
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1])
driver = os.path.abspath(sys.argv[2])


def fail(message):
    sys.exit("FAIL: " + message)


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
        registered = subprocess.run([driver, "pdf-integration", "register", "--program", tunsel],
                                    env=env, capture_output=True, text=True, timeout=60)
        if registered.returncode != 0:
            fail("register: " + registered.stdout + registered.stderr)
        subprocess.run(["xdg-mime", "default", "tunsel.desktop", "application/pdf"], env=env,
                       check=True, timeout=60)
        answer = subprocess.run(["xdg-mime", "query", "default", "application/pdf"], env=env,
                                capture_output=True, text=True, timeout=60).stdout.strip()
        if answer != "tunsel.desktop":
            fail("xdg-mime answers %r as the default" % answer)

        files = {}
        for name in ("a", "b", "c"):
            files[name] = os.path.join(tmp, "%s folder" % name, name + ".pdf")
            os.makedirs(os.path.dirname(files[name]))
            write_pdf(files[name], [(200, 200, "", "0 0 1 rg 20 20 160 160 re f")])

        # Nothing runs yet: the program starts with the file, in the opener's process group.
        opener = subprocess.Popen(["xdg-open", files["a"]], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for_report(report, lambda d: d["tabs"] == [files["a"]] and d["shows_page"],
                        "a.pdf opened by xdg-open", 60)
        activations = read_report(report)["activations"]

        # Then each further file reaches that window, as a tab of its own.
        openers = [["xdg-open", files["b"]]]
        if shutil.which("gio") is not None:
            openers.append(["gio", "open", files["c"]])
        expected = [files["a"]]
        for command in openers:
            expected.append(command[-1])
            subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=60)
            d = wait_for_report(report, lambda d: d["tabs"] == expected,
                                "%s from %s in the running window" % (command[-1], command[0]),
                                60)
        if d["activations"] <= activations:
            fail("the window was not brought forward: %s" % d["activations"])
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
