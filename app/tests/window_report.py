"""The window's own account of what it shows: the desktop tests start the viewer with
TUNSEL_WINDOW_REPORT naming a file it rewrites after every change, and wait on that file."""
import json
import os
import subprocess
import sys
import time


def window_env(display, report, tmp, base=None):
    """The viewer's environment under the X display `display`: English, its settings and caches
    inside `tmp`, its report written to `report`."""
    env = {k: v for k, v in (os.environ if base is None else base).items()
           if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "WAYLAND_DISPLAY")}
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="C",
               APPDATA=os.path.join(tmp, "roaming"), LOCALAPPDATA=os.path.join(tmp, "local"),
               TUNSEL_WINDOW_REPORT=report)
    return env


def read_report(report):
    """The last report, or None while the file is missing or being replaced."""
    try:
        with open(report) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def poll_report(report, condition, timeout):
    """(True, report) for the first report that satisfies `condition` within `timeout`
    seconds, else (False, the last report seen)."""
    deadline = time.monotonic() + timeout
    d = None
    while time.monotonic() < deadline:
        d = read_report(report)
        if d is not None and condition(d):
            return True, d
        time.sleep(0.05)
    return False, d


def wait_for_report(report, condition, what, timeout):
    """The first report that satisfies `condition` within `timeout` seconds; the test fails
    with the last report seen otherwise."""
    shown, d = poll_report(report, condition, timeout)
    if not shown:
        sys.exit("FAIL: the window never showed %s: %s" % (what, d))
    return d


def steady_control(report, control, timeout=10):
    """The screen rectangle [x, y, w, h] of a reported control once its place held for 0.3 s,
    else None. Cards report their controls a moment after each rebuild, and on a busy machine
    that moment is longer, so a place seen once may still move."""
    deadline = time.monotonic() + timeout
    rect, since = None, time.monotonic()
    while time.monotonic() < deadline:
        now = (read_report(report) or {}).get("controls", {}).get(control)
        if now != rect:
            rect, since = now, time.monotonic()
        elif rect is not None and time.monotonic() - since >= 0.3:
            break
        time.sleep(0.05)
    return rect


def settle_report(report, hold, timeout):
    """Returns once the report held still for `hold` seconds, or after `timeout` seconds.
    Input that reaches the window in steps (the wheel's clicks) moves its controls step by
    step, and a busy machine may pause between two steps longer than a control is watched."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        now = read_report(report)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= hold:
            return
        time.sleep(0.05)


def click_control(env, report, control, timeout=10):
    """Clicks the middle of a reported control once its place holds; the test fails when the
    control is never reported within `timeout` seconds."""
    rect = steady_control(report, control, timeout)
    if rect is None:
        sys.exit("FAIL: the control %s was never reported" % control)
    x, y, w, h = rect
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click",
                    "1"], env=env, check=True, timeout=20)


def focus_window(env, wid, timeout=20):
    """Gives window `wid` the keyboard focus and waits until it has it. Without a window
    manager the focus is set by hand; on a busy machine a window may not take it at the first
    try, and keys typed meanwhile would reach another window."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=env, capture_output=True,
                       timeout=20)
        now = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True,
                             text=True, timeout=20).stdout.strip()
        if now == wid:
            return
        time.sleep(0.1)
    sys.exit("FAIL: window %s never took the keyboard focus" % wid)


def screenshot(env, name):
    """With TUNSEL_SCREENSHOTS naming a folder, the whole display goes there as NAME.png, for a
    person to look at what the test saw; without it, nothing."""
    folder = os.environ.get("TUNSEL_SCREENSHOTS")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], env=env,
                   capture_output=True, timeout=30)
