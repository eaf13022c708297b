"""A private X display: an Xvfb server started here and stopped again."""

import contextlib
import os
import select
import subprocess


@contextlib.contextmanager
def display(screen="1280x1024x24"):
    """Starts Xvfb on a free display; yields its name (":N"). The server is
    not reset when its last client leaves: a client connecting during a
    reset is refused, and tests connect and leave many times."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = b""
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], 30)[0]:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended")
            number += chunk
        yield ":" + number.decode().strip()
    finally:
        os.close(read_end)
        server.terminate()
        server.wait()
