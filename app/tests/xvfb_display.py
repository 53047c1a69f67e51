"""A virtual X display for the desktop tests: Xvfb picks a free display number and writes it
to a pipe, which may arrive in pieces."""
import os
import subprocess
import time


def start_display(children, size="1600x1200x24"):
    """Starts Xvfb (appended to `children`) and answers its DISPLAY value, or None."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size,
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(xvfb)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip() if number.strip() else None
