"""A stand-in for a Wine server running in a prefix, as the Linux program
looks for one."""

import os
import shutil
import subprocess
import sys


class WineServerDirectory:
    """A stand-in for a running Wine server of `prefix`: the directory Wine's
    programs look in (server-<device>-<inode> of the prefix in hex, under
    root), with a lock held on its "lock" file by a child process, as the
    server holds it. The real server: tests/e2e/wine_running.py."""

    def __init__(self, prefix, root):
        st = os.stat(prefix)
        self.root = root
        self.made_root = not os.path.isdir(root)
        os.makedirs(root, mode=0o700, exist_ok=True)
        self.dir = os.path.join(root, f"server-{st.st_dev:x}-{st.st_ino:x}")
        os.mkdir(self.dir, 0o700)
        open(os.path.join(self.dir, "lock"), "wb").close()
        self.holder = None

    def hold(self, seconds):
        """A lock held for `seconds` from now, by another process."""
        self.stop()
        self.holder = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, sys, time\n"
             "f = open(sys.argv[1], 'r+b'); fcntl.lockf(f, fcntl.LOCK_EX)\n"
             "print('held', flush=True); time.sleep(float(sys.argv[2]))",
             os.path.join(self.dir, "lock"), str(seconds)], stdout=subprocess.PIPE)
        assert self.holder.stdout.readline() == b"held\n"

    def stop(self):
        if self.holder:
            self.holder.kill()
            self.holder.wait()
            self.holder.stdout.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.dir)
        if self.made_root:
            os.rmdir(self.root)
