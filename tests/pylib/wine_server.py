"""A stand-in for a Wine server running in a prefix, as the Linux program
looks for one."""

import os
import shutil
import subprocess
import sys


class WineServerDirectory:
    """A stand-in for a running Wine server of `prefix`: the directory Wine's
    programs look in (server-<device>-<inode> of the prefix in hex, under
    root), with a lock held on the first byte of its "lock" file by a child
    process, as the server holds it. `owner` and the modes make the root and
    the server's directory as a squatter would. The real server:
    tests/e2e/wine_running.py."""

    def __init__(self, prefix, root, owner=None, root_mode=0o700, dir_mode=0o700):
        st = os.stat(prefix)
        owner = os.getuid() if owner is None else owner
        self.root = root
        self.made_root = not os.path.isdir(root)
        if self.made_root:
            os.mkdir(root)
            os.chmod(root, root_mode)
            os.chown(root, owner, -1)
        # The program may have made it in an earlier run, as a server would.
        self.dir = os.path.join(root, f"server-{st.st_dev:x}-{st.st_ino:x}")
        os.makedirs(self.dir, exist_ok=True)
        os.chmod(self.dir, dir_mode)
        self.lock = os.path.join(self.dir, "lock")
        open(self.lock, "wb").close()
        os.chown(self.dir, owner, -1)
        os.chown(self.lock, owner, -1)
        self.holder = None

    def hold(self, seconds):
        """A lock held for `seconds` from now, by another process."""
        self.stop()
        self.holder = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, os, sys, time\n"
             "f = open(sys.argv[1], 'r+b'); fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)\n"
             "print('held', flush=True); time.sleep(float(sys.argv[2]))",
             self.lock, str(seconds)], stdout=subprocess.PIPE)
        assert self.holder.stdout.readline() == b"held\n"

    def stop(self):
        if self.holder:
            self.holder.kill()
            self.holder.wait()
            self.holder.stdout.close()
            self.holder = None

    def close(self):
        self.stop()
        shutil.rmtree(self.dir if not self.made_root else self.root)


class WineServerProcess:
    """A stand-in for a running Wine server of `prefix` found by where it
    works: a process working in a directory named as the prefix's server
    directory (server-<device>-<inode>), under `parent`, holding no lock.
    With `private_tmp`, the process has a /tmp of its own, a tmpfs in a
    mount namespace of its own, as a Flatpak's Wine has, and works in
    /tmp/.wine-<uid> there, where no other process sees it (a user namespace
    where the caller is not root). `removed`: the directory is removed
    under it, as when a server's directory is deleted while it runs.
    `become` runs in the child before it starts (another user's)."""

    def __init__(self, prefix, parent=None, private_tmp=False, removed=False, become=None):
        st = os.stat(prefix)
        name = f"server-{st.st_dev:x}-{st.st_ino:x}"
        script = 'mkdir -p "$1" && cd "$1" && if [ -n "$2" ]; then rmdir "$1"; fi && ' \
                 'echo ready && exec sleep 600'
        args = [parent and os.path.join(parent, name), "removed" if removed else ""]
        command = ["sh", "-c", script, "sh"]
        if private_tmp:
            args[0] = f"/tmp/.wine-{os.getuid()}/{name}"
            command = (["unshare"] + ([] if os.getuid() == 0 else ["--map-root-user"]) +
                       ["--mount", "--propagation", "private", "sh", "-c",
                        "mount -t tmpfs tmpfs /tmp && " + script, "sh"])
        self.dir = args[0]
        self.private_tmp = private_tmp
        self.process = subprocess.Popen(command + args, stdout=subprocess.PIPE,
                                        preexec_fn=become)
        line = self.process.stdout.readline()
        if line != b"ready\n":
            self.close()
            raise RuntimeError(f"the stand-in server did not start in {self.dir}")

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        # A private /tmp ends with its process.
        if not self.private_tmp and os.path.isdir(self.dir):
            os.rmdir(self.dir)
