#!/usr/bin/python3
"""The Linux program from end to end: a game install in a scratch directory
mapped as drive C:, the user's registry from a regedit file, the boxes
answered on standard input and read from standard output."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, registry  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

# --memcheck: every run under valgrind, which fails it (exit 99) on any
# memory error and on any byte definitely or indirectly lost.
MEMCHECK = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect"]
WRAPPER = MEMCHECK if sys.argv[1] == "--memcheck" and sys.argv.pop(1) else []
PROGRAM = sys.argv.pop(1)
PAYLOADS = sys.argv.pop(1)

CONFIRM = (facts.CAPTION,) + facts.BOXES["confirm"][::-1]  # (caption, style, text)
DONE = (facts.CAPTION,) + facts.BOXES["done"][::-1]
NOT_INSTALLED = (facts.CAPTION,) + facts.BOXES["not_installed"][::-1]
KEY = "HKEY_CURRENT_USER\\" + facts.KEY

# Row: target under the scratch directory, its payload's row.
ROWS = [("Game/" + ("DLL/" if row["value"] else "") + row["file"], row) for row in facts.PAYLOADS]
BOX = re.compile(r"\[MessageBox\] caption=(.*?) style=0x([0-9a-fA-F]+)\n(.*?)\n\[/MessageBox\]", re.S)


class LinuxProgram(unittest.TestCase):
    def setUp(self):
        self.scratch = scratch_dir("program")
        self.root = self.scratch.name
        os.makedirs(os.path.join(self.root, "Game/DLL"))
        for target, _ in ROWS:
            with open(os.path.join(self.root, target), "wb") as f:
                f.write(b"old")

    def tearDown(self):
        self.scratch.cleanup()

    def run_program(self, values, answer):
        """Runs the program with the game's key holding values (None: no key)."""
        path = os.path.join(self.root, "user.reg")
        with open(path, "wb") as f:
            f.write(registry.reg_file([] if values is None else [(KEY, values)]))
        env = dict(os.environ, TZ="Asia/Tokyo", PLOVIK_DRIVE_C=self.root, PLOVIK_REGISTRY=path)
        done = subprocess.run(WRAPPER + [PROGRAM], input=answer.encode(), env=env,
                              capture_output=True, timeout=300)
        self.assertNotIn("==", done.stderr.decode("utf-8", "replace"), "valgrind's report")
        boxes = [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode("utf-8"))]
        return done.returncode, boxes

    def test_updates_the_install(self):
        code, boxes = self.run_program({"": "C:\\Game\\", "DLL": "C:\\Game\\DLL"}, "y\n")
        self.assertEqual(0, code)
        self.assertEqual([CONFIRM, DONE], boxes)
        for target, row in ROWS:
            with open(os.path.join(PAYLOADS, row["file"]), "rb") as f:
                expected = f.read()
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(expected, f.read(), target)
            self.assertEqual(facts.last_write_utc_seconds(row),
                             int(os.stat(os.path.join(self.root, target)).st_mtime), target)

    def test_no_and_missing_key(self):
        code, boxes = self.run_program(None, "n\n")
        self.assertEqual((0, [CONFIRM]), (code, boxes))
        code, boxes = self.run_program(None, "y\n")
        self.assertEqual((0, [CONFIRM, NOT_INSTALLED]), (code, boxes))
        for target, _ in ROWS:
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(b"old", f.read())

    def test_values_ending_in_a_lone_lead_byte(self):
        """A directory whose last byte is a lead byte of code page 932 (0x83,
        as REG_BINARY): joined, it would end in ソ (0x83 0x5C) and name a
        file beside it. Its rows write nothing; the run ends WriteFailed."""
        plovik = os.path.join(self.root, "Games", "プロビック")
        os.makedirs(plovik)
        lone_lead = "C:\\Games\\プロビック".encode("cp932") + b"\x83"
        library = "C:\\Game\\DLL\\lib".encode("cp932") + b"\x83"
        for values, written in [({"": lone_lead, "DLL": "C:\\Game\\DLL"}, 0),
                                ({"": "C:\\Game\\", "DLL": library}, 1)]:
            with self.subTest(values=values):
                for target, _ in ROWS:
                    with open(os.path.join(self.root, target), "wb") as f:
                        f.write(b"old")
                before = tree(self.root)
                code, boxes = self.run_program(values, "y\n")
                self.assertEqual((0, [CONFIRM, WRITE_FAILED]), (code, boxes))
                after = tree(self.root)
                for target, row in ROWS[:written]:
                    with open(os.path.join(PAYLOADS, row["file"]), "rb") as f:
                        self.assertEqual(f.read(), after.pop(target)[1], target)
                    before.pop(target)
                before.pop("user.reg", None)
                after.pop("user.reg")
                self.assertEqual(before, after)


WRITE_FAILED = (facts.CAPTION,) + facts.BOXES["write_failed"][::-1]
GAME_KEY = "[" + KEY + "]\n"
USAGE = re.compile(r"^usage: PlovikUpdate .*WINEPREFIX.*PLOVIK_REGISTRY.*PLOVIK_DRIVE_C.*\n$")


def clean_environment(**variables):
    """The test's environment without any registry or drive setting of the caller's."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("PLOVIK_") and k != "WINEPREFIX"}
    env["TZ"] = "Asia/Tokyo"
    env.update(variables)
    return env


def tree(root):
    """Every entry under root: path -> (size, mtime ns, bytes) or "dir"."""
    entries = {}
    for top, dirs, files in os.walk(root):
        for name in dirs:
            entries[os.path.relpath(os.path.join(top, name), root)] = "dir"
        for name in files:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                entries[os.path.relpath(path, root)] = (os.stat(path).st_mtime_ns, f.read())
    return entries


class StartUp(unittest.TestCase):
    """What the program says about its own configuration: one line on standard
    error naming the variable, the file or line and the problem, a non-zero
    exit, no box and nothing written."""

    def setUp(self):
        self.scratch = scratch_dir("startup")
        self.root = self.scratch.name
        self.drive_c = os.path.join(self.root, "c")
        os.makedirs(os.path.join(self.drive_c, "Game", "DLL"))
        for target, _ in ROWS:
            with open(os.path.join(self.drive_c, target), "wb") as f:
                f.write(b"old")
        self.good_reg = self.write("good.reg", "REGEDIT4\n\n" + GAME_KEY +
                                   '@="C:\\\\Game\\\\"\n"DLL"="C:\\\\Game\\\\DLL"\n')

    def tearDown(self):
        self.scratch.cleanup()

    def write(self, name, text, encoding="utf-8"):
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(text.encode(encoding) if isinstance(text, str) else text)
        return path

    def prefix(self, user_reg=None, drive_c=True):
        """A prefix laid out as Wine does, with the given user.reg text."""
        prefix = os.path.join(self.root, "prefix")
        os.makedirs(os.path.join(prefix, "dosdevices"))
        if drive_c:
            os.symlink(self.drive_c, os.path.join(prefix, "dosdevices", "c:"))
        if user_reg is not None:
            self.write("prefix/user.reg", user_reg)
        return prefix

    def run_program(self, env, args=()):
        return subprocess.run([PROGRAM, *args], input=b"y\n", env=env, capture_output=True,
                              timeout=60)

    def test_configuration_errors(self):
        bad_lines = [  # line 4 of each export is malformed
            ('"DLL"="C:\\\\Game', "line 4: unterminated string"),
            ('"DLL"=dword:12345678ab', "line 4: a dword needs 1 to 8 hexadecimal digits"),
            ('"DLL"=hex:0g', "line 4: malformed hexadecimal bytes"),
            ('"DLL"=text:"x"', "line 4: unknown kind of value data"),
            ('"DLL" "x"', "line 4: '=' expected after the value name"),
            ("[HKEY_CURRENT_USER\\Software", "line 4: key name without its closing ']'"),
            ("DLL=x", "line 4: neither a key, a value nor a comment"),
        ]
        cases = [  # (name, environment, the one line expected on standard error)
            ("no source", {}, "no registry: set WINEPREFIX to a Wine prefix, or PLOVIK_REGISTRY "
             "to a registry file together with PLOVIK_DRIVE_C"),
            ("missing file", {"PLOVIK_REGISTRY": "{root}/none.reg", "PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY: {root}/none.reg: cannot be read: No such file or directory"),
            ("directory as file", {"PLOVIK_REGISTRY": "{root}", "PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY: {root}: cannot be read: Is a directory"),
            ("random bytes", {"PLOVIK_REGISTRY": "{root}/random.reg", "PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY: {root}/random.reg: neither a regedit export nor a Wine "
             "registry file"),
            ("drive C unset", {"PLOVIK_REGISTRY": "{root}/good.reg"},
             "PLOVIK_DRIVE_C is not set: it names the directory that stands for drive C:"),
            ("drive C missing", {"PLOVIK_REGISTRY": "{root}/good.reg",
                                 "PLOVIK_DRIVE_C": "{root}/nowhere"},
             "PLOVIK_DRIVE_C: {root}/nowhere: does not exist (No such file or directory)"),
            ("drive C empty", {"PLOVIK_REGISTRY": "{root}/good.reg", "PLOVIK_DRIVE_C": ""},
             "PLOVIK_DRIVE_C: names no directory"),
            ("drive C a file", {"PLOVIK_REGISTRY": "{root}/good.reg",
                                "PLOVIK_DRIVE_C": "{root}/good.reg"},
             "PLOVIK_DRIVE_C: {root}/good.reg: is not a directory"),
            ("drive D missing", {"PLOVIK_REGISTRY": "{root}/good.reg", "PLOVIK_DRIVE_C": "{c}",
                                 "PLOVIK_DRIVE_D": "{root}/d"},
             "PLOVIK_DRIVE_D: {root}/d: does not exist (No such file or directory)"),
            ("prefix without user.reg", {"WINEPREFIX": "{root}/prefix"},
             "WINEPREFIX: {root}/prefix/user.reg: cannot be read: No such file or directory"),
            ("prefix with random user.reg", {"WINEPREFIX": "{root}/prefix", "user.reg": "x\n"},
             "WINEPREFIX: {root}/prefix/user.reg: neither a regedit export nor a Wine "
             "registry file"),
            ("prefix without drive C", {"WINEPREFIX": "{root}/prefix", "no c:": True,
                                        "user.reg": "WINE REGISTRY Version 2\n"},
             "WINEPREFIX: {root}/prefix/dosdevices/c: does not lead to a directory"),
        ] + [(f"export line {line!r}", {"PLOVIK_REGISTRY": "{root}/bad.reg",
                                        "PLOVIK_DRIVE_C": "{c}", "bad.reg": line},
              "PLOVIK_REGISTRY: {root}/bad.reg: " + problem) for line, problem in bad_lines]
        self.write("random.reg", bytes(range(256)) * 4)
        before = tree(self.root)
        for name, variables, message in cases:
            with self.subTest(name):
                variables = dict(variables)
                if "WINEPREFIX" in variables:
                    self.prefix(variables.pop("user.reg", None), not variables.pop("no c:", False))
                if "bad.reg" in variables:
                    self.write("bad.reg", "REGEDIT4\n\n" + GAME_KEY + variables.pop("bad.reg") +
                               '\n@="C:\\\\Game\\\\"\n')
                expand = lambda text: text.format(root=self.root, c=self.drive_c)
                done = self.run_program(clean_environment(
                    **{k: expand(v) for k, v in variables.items()}))
                self.assertEqual(1, done.returncode)
                self.assertEqual("PlovikUpdate: " + expand(message) + "\n",
                                 done.stderr.decode("utf-8"))
                self.assertEqual(b"", done.stdout)  # not asked
                for extra in ("prefix", "bad.reg"):
                    path = os.path.join(self.root, extra)
                    if os.path.isdir(path):
                        shutil.rmtree(path)
                    elif os.path.exists(path):
                        os.remove(path)
                self.assertEqual(before, tree(self.root))  # nothing written

    def test_usage_line(self):
        env = clean_environment(PLOVIK_REGISTRY=self.good_reg, PLOVIK_DRIVE_C=self.drive_c)
        done = self.run_program(env, ["--help"])
        self.assertEqual((0, b""), (done.returncode, done.stderr))
        self.assertRegex(done.stdout.decode(), USAGE)
        for args in (["-h"], ["x"], ["--help", "x"], [""]):
            with self.subTest(args=args):
                done = self.run_program(env, args)
                self.assertEqual((2, b""), (done.returncode, done.stdout))
                self.assertRegex(done.stderr.decode(), USAGE)
        for target, _ in ROWS:
            with open(os.path.join(self.drive_c, target), "rb") as f:
                self.assertEqual(b"old", f.read())

    def test_a_file_without_the_key_is_not_installed(self):
        for name, text in (("regedit export", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other]\n"),
                           ("Wine registry file", "WINE REGISTRY Version 2\n[Other] 1\n")):
            with self.subTest(name):
                path = self.write("other.reg", text)
                done = self.run_program(
                    clean_environment(PLOVIK_REGISTRY=path, PLOVIK_DRIVE_C=self.drive_c))
                boxes = [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode())]
                self.assertEqual((0, b"", [CONFIRM, NOT_INSTALLED]),
                                 (done.returncode, done.stderr, boxes))

    def test_paths_that_must_not_reach_the_host(self):
        """Game directories that a careless mapping would find on the host:
        each must end in WriteFailed with the host's copy untouched."""
        host_game = os.path.join(self.root, "host", "Game")
        os.makedirs(host_game)
        with open(os.path.join(host_game, "PLOVIK.vqs"), "wb") as f:
            f.write(b"host")
        windows = self.root.replace("/", "\\")  # \tmp\plovik-startup-...
        values = [
            ("unmapped drive", "D:" + windows + "\\host\\Game\\"),
            ("unmapped drive, lower case", "q:" + windows + "\\host\\Game\\"),
            ("rooted path on drive C:", windows + "\\host\\Game\\"),
            ("UNC path", "\\" + windows + "\\host\\Game\\"),
            ("UNC path with slashes", "/" + self.root + "/host/Game/"),
            ("above drive C's root", "C:\\..\\host\\Game\\"),
            ("above the rooted path's root", "\\..\\..\\host\\Game\\"),
        ]
        before = tree(self.root)
        for name, value in values:
            with self.subTest(name, value=value):
                escaped = value.replace("\\", "\\\\")
                reg = self.write("paths.reg", "REGEDIT4\n\n" + GAME_KEY + f'@="{escaped}"\n')
                done = self.run_program(
                    clean_environment(PLOVIK_REGISTRY=reg, PLOVIK_DRIVE_C=self.drive_c))
                boxes = [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode())]
                self.assertEqual((0, [CONFIRM, WRITE_FAILED]),
                                 (done.returncode, boxes))
                after = tree(self.root)
                after.pop("paths.reg")
                self.assertEqual({k: v for k, v in before.items() if k != "paths.reg"}, after)


if __name__ == "__main__":
    unittest.main()
