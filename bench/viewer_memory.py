#!/usr/bin/env python3
"""The viewer's memory over open/close cycles: under a virtual X display, opens a file in the
running window (handed over by a second launch, as a file manager does), pages through it,
closes its tab, and reads the window's resident set with no tab open; eight cycles by default.
Goal: every cycle's figure within 20 % of the first's.
    bench/viewer_memory.py [TUNSEL] [FILE]      CYCLES=N, PAGES=N (pages shown per cycle),
    VIEWER_LOG=FILE (the window's standard error)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(repo, "app", "tests"))
from window_report import focus_window, poll_report, wait_for_report, window_env  # noqa: E402
from xvfb_display import start_display  # noqa: E402

tunsel = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                         os.path.join(repo, "build", "release", "app", "tunsel"))
corpus = os.path.join(repo, "..", "shared", "corpus")
path = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                       os.path.join(corpus, "valid", "pypdf_GeoTopo-komprimiert.pdf"))
cycles = int(os.environ.get("CYCLES", "8"))
pages = int(os.environ.get("PAGES", "20"))


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def rss_mib(pid):
    return status_field(pid, "VmRSS") / 1024


def settled_rss(pid):
    """The resident set once it has stopped changing for 2 s: the window gives memory back
    when the closed document's last job has ended."""
    samples = [rss_mib(pid)]
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        time.sleep(0.25)
        samples.append(rss_mib(pid))
        last = samples[-9:]
        if len(last) == 9 and max(last) - min(last) < 0.5:
            break
    return samples[-1]


def main():
    if not os.path.exists(path):
        sys.exit("missing " + path)
    tmp = tempfile.mkdtemp()
    children = []
    try:
        display = start_display(children)
        if display is None:
            sys.exit("Xvfb did not start")
        report = os.path.join(tmp, "window.json")
        env = window_env(display, report, tmp)
        log = os.environ.get("VIEWER_LOG")
        viewer = subprocess.Popen([tunsel], env=env,
                                  stderr=open(log, "w") if log else subprocess.DEVNULL)
        children.append(viewer)
        wait_for_report(report, lambda d: d["tabs"] == [], "the empty window", 30)
        d = wait_for_report(report, lambda d: d["shown_on_screen"], "the window on screen", 30)
        wid = None
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tunsel$"],
                                   env=env, capture_output=True, text=True).stdout.split()
            if found:
                wid = found[0]
                break
            time.sleep(0.1)
        if wid is None:
            sys.exit("the window never showed on the display")
        print("no tab open at start: %.0f MiB" % settled_rss(viewer.pid))
        figures = []
        for cycle in range(1, cycles + 1):
            subprocess.run([tunsel, path], env=env, check=True, stderr=subprocess.DEVNULL)
            d = wait_for_report(report, lambda d: d["tabs"] == [path] and d["sharp"],
                                "the file's first page", 60)
            focus_window(env, wid)
            shown = min(pages, d["page_count"])
            for page in range(1, shown):
                subprocess.run(["xdotool", "key", "Next"], env=env, check=True)
                poll_report(report, lambda d, page=page: d["page"] == page and d["sharp"], 30)
            open_mib = rss_mib(viewer.pid)
            subprocess.run(["xdotool", "key", "ctrl+w"], env=env, check=True)
            wait_for_report(report, lambda d: d["tabs"] == [], "no tab after the close", 30)
            closed_mib = settled_rss(viewer.pid)
            figures.append(closed_mib)
            print("cycle %d: %d pages shown, %.0f MiB open, %.0f MiB closed, %d threads" %
                  (cycle, shown, open_mib, closed_mib, status_field(viewer.pid, "Threads")),
                  flush=True)
        growth = figures[-1] / figures[0]
        print("viewer memory: %d cycles of %s: %.0f -> %.0f MiB with no tab (x %.2f; goal "
              "<= 1.20)" % (cycles, os.path.basename(path), figures[0], figures[-1], growth))
    finally:
        for child in children:
            if child.poll() is None:
                child.kill()
                child.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
