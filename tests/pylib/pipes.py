"""A pipe that lets a program's short writes through and stops a longer
one: to catch the Linux program in the middle of its run, between the
answer it records and the outcome box it records once the files are
written."""

import fcntl
import os

PAGE = 4096
F_SETPIPE_SZ = 1031


def one_page_pipe():
    """(read end, write end) of a pipe that holds one page."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, F_SETPIPE_SZ, PAGE)
    return read_end, write_end


def leave_room(read_end, write_end, room=64):
    """Empties the pipe, then fills it but for `room` bytes: a write of up to
    `room` bytes goes through, a longer one waits for a reader."""
    os.set_blocking(read_end, False)
    try:
        while os.read(read_end, 65536):
            pass
    except BlockingIOError:
        pass
    os.set_blocking(read_end, True)
    os.write(write_end, b"-" * (PAGE - room))
