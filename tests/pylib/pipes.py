"""A pipe that lets a program's short writes through and stops a longer
one: to catch the Linux program in the middle of its run, between the
answer it records and the outcome box it records once the files are
written."""

import fcntl
import os
import subprocess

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


def run_answering_later(command, env, before_answer, timeout, **options):
    """Runs command; once it has recorded its question's box on standard
    output, calls before_answer() and answers y: the finished run."""
    program = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env, **options)
    asked = b""
    while b"[/MessageBox]\n" not in asked:
        chunk = os.read(program.stdout.fileno(), 4096)
        if not chunk:
            break
        asked += chunk
    try:
        before_answer()
    finally:
        out, err = program.communicate(b"y\n", timeout=timeout)
    return subprocess.CompletedProcess(program.args, program.returncode, asked + out, err)
