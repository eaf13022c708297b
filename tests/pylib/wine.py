"""Windows programs in one Wine prefix, with scripts/wine-env.sh's settings."""

import os
import subprocess
import tempfile

WINE_ENV = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "wine-env.sh")


def _wine_env(script, *args, env=None, **run_args):
    """Runs a bash snippet after sourcing wine-env.sh; args are $1, $2, ..."""
    return subprocess.run(["bash", "-c", '. "$0"; ' + script, WINE_ENV, *args], env=env,
                          **run_args)


def dos_path(host_path):
    """A host path as Wine's drive Z: names it."""
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


class Wine:
    """Runs Windows programs in the prefix at prefix (made on first use).

    exes: the programs to be run; a prefix holds one of them at a time.
    """

    def __init__(self, prefix, exes, extra_env=None):
        self.prefix = os.path.abspath(prefix)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        base = dict(os.environ, **(extra_env or {}))
        out = _wine_env('for exe in "${@:2}"; do printf "%s\\0" "$(wine_for_exe "$exe")"; done;'
                        ' printf "%s\\0" "$(exe_machine "$2")" "$(i386_mode)"'
                        ' "$(wine_loader_for_prefix)"; wine_env "$1" env -0', self.prefix, *exes,
                        env=base, check=True, capture_output=True).stdout.decode()
        fields = out.split("\0")
        self.loaders = dict(zip(exes, fields[:len(exes)]))
        # The first program is the one under test; a 32-bit one may run only
        # under qemu-user emulation (scripts/with-i386-emulation.sh).
        self.machine = fields[len(exes)]
        self.emulated = self.machine == "014c" and fields[len(exes) + 1] == "emulated"
        # Wine's own programs (wineboot, regedit) run as 64-bit ones.
        self.own_loader = fields[len(exes) + 2]
        self.env = dict(field.split("=", 1) for field in fields[len(exes) + 3:] if "=" in field)
        if self.emulated:
            # A crash ends the program at once instead of starting winedbg.
            self.env["WINEDLLOVERRIDES"] += ";winedbg.exe=d"

    def runnable(self):
        """Whether this host can run every program named at construction."""
        return all(self.loaders.values())

    def make_prefix(self):
        _wine_env('wine_prefix_ready "$1" "$2"', self.prefix, self.machine, env=self.env,
                  check=True)

    def run(self, args, display, timeout=None):
        """Runs args[0] (a program named at construction, or one of Wine's
        own such as regedit) to its end: (exit status, stdout bytes, stderr
        bytes).

        Its output goes to files, not pipes: the processes Wine starts for
        itself inherit them and keep a pipe open for seconds after the
        program has ended.
        """
        env = dict(self.env, DISPLAY=display)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            loader = self.loaders.get(args[0]) or self.own_loader
            done = subprocess.run([loader] + args, env=env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err,
                                  timeout=timeout or (900 if self.emulated else 60))
            out.seek(0)
            err.seek(0)
            return done.returncode, out.read(), err.read()

    def regedit(self, reg_path, display):
        """Imports a .reg file with Wine's regedit; its exit status."""
        return self.run(["regedit", "/s", dos_path(reg_path)], display)[0]

    def stop(self):
        """Ends every process of this prefix and waits for the wineserver."""
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True)

    def host_path(self, windows_path):
        """Where a path on drive C: lies on the host."""
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C", windows_path
        return os.path.join(self.drive_c, *[part for part in rest.split("\\") if part])
