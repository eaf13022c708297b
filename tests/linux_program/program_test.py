#!/usr/bin/python3
"""The Linux program from end to end: a game install in a scratch directory
mapped as drive C:, the user's registry from a regedit file, the exe the
build made as the release, the boxes answered on standard input and read
from standard output. Every run is started in a session of its own, without
a controlling terminal, so the question is asked on its standard error
(said.py), unless a test gives it a terminal.

    program_test.py [--memcheck] PROGRAM EXE
"""

import errno
import fcntl
import os
import pty
import pwd
import re
import resource
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, pipes, registry, resources, said, test_game  # noqa: E402
from pylib.wine_server import WineServerDirectory, WineServerProcess  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

# --memcheck: every run under valgrind, which fails it (exit 99) on any
# memory error and on any byte definitely or indirectly lost.
MEMCHECK = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect"]
WRAPPER = MEMCHECK if sys.argv[1] == "--memcheck" and sys.argv.pop(1) else []
# How long one run of the program may take: well under a second natively,
# a few seconds under valgrind, many times that on a busy machine. Only a
# run that has hung takes longer.
RUN_SECONDS = 300 if WRAPPER else 120
PROGRAM = sys.argv.pop(1)
EXE = os.path.abspath(sys.argv.pop(1))
# What the exe carries, as pefile reads it: the bytes each target must get.
CARRIED = resources.by_type_and_name(resources.of_file(EXE))
# The exe's file version as the fixture states the version block's numbers.
FILE_VERSION = "%d.%d.%d.%d" % (facts.VERSION_FIXED["FileVersionMS"] >> 16,
                                facts.VERSION_FIXED["FileVersionMS"] & 0xFFFF,
                                facts.VERSION_FIXED["FileVersionLS"] >> 16,
                                facts.VERSION_FIXED["FileVersionLS"] & 0xFFFF)

CONFIRM = (facts.CAPTION,) + facts.BOXES["confirm"][::-1]  # (caption, style, text)
DONE = (facts.CAPTION,) + facts.BOXES["done"][::-1]
NOT_INSTALLED = (facts.CAPTION,) + facts.BOXES["not_installed"][::-1]
KEY = "HKEY_CURRENT_USER\\" + facts.KEY
EXIT = facts.LINUX_EXIT_CODES
NOTHING_CHANGED = "Nothing was changed.\n"

# Row: target under drive C:'s directory, its payload's row.
ROWS = list(zip(test_game.files(), facts.PAYLOADS))
BOX = re.compile(r"\[MessageBox\] caption=(.*?) style=0x([0-9a-fA-F]+)\n(.*?)\n\[/MessageBox\]", re.S)
# The lines on standard error before the question: the exe and the game.
PREAMBLE = re.compile(said.PREAMBLE.pattern.encode(), re.M)


def carried(row):
    return CARRIED[(row["type"], row["id"])]


def run(command, **options):
    """Runs the program in a session of its own; the preamble goes from its
    standard error to `preamble`, and is there exactly when something was
    asked."""
    for option, value in (("start_new_session", True), ("stdout", subprocess.PIPE),
                          ("stderr", subprocess.PIPE)):
        options.setdefault(option, value)
    done = subprocess.run(WRAPPER + command, **options)
    if done.stderr is None:  # the caller reads it itself
        return done
    found = PREAMBLE.search(done.stderr)
    done.preamble = found.group(0).decode() if found else ""
    if found:
        done.stderr = done.stderr[:found.start()] + done.stderr[found.end():]
    if done.stdout is not None:
        assert bool(found) == bool(BOX.search(done.stdout.decode("utf-8", "replace"))), done
    return done


class LinuxProgram(unittest.TestCase):
    def setUp(self):
        self.scratch = scratch_dir("program")
        self.root = self.scratch.name
        test_game.lay_down(self.root)

    def tearDown(self):
        self.scratch.cleanup()

    def env_with_key(self, values):
        """The variables of a run with the game's key holding values (None:
        no key)."""
        path = os.path.join(self.root, "user.reg")
        with open(path, "wb") as f:
            f.write(registry.reg_file([] if values is None else [(KEY, values)]))
        return dict(os.environ, TZ="Asia/Tokyo", PLOVIK_DRIVE_C=self.root, PLOVIK_REGISTRY=path)

    def run_program(self, values, answer):
        """Runs the program with the game's key holding values (None: no key)."""
        env = self.env_with_key(values)
        done = run([PROGRAM, EXE], input=answer.encode(), env=env, timeout=RUN_SECONDS)
        self.assertNotIn("==", done.stderr.decode("utf-8", "replace"), "valgrind's report")
        boxes = [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode("utf-8"))]
        return done.returncode, boxes

    def test_updates_the_install(self):
        code, boxes = self.run_program(test_game.values(), "y\n")
        self.assertEqual(EXIT["done"], code)
        self.assertEqual([CONFIRM, DONE], boxes)
        for target, row in ROWS:
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(carried(row), f.read(), target)
            self.assertEqual(facts.last_write_utc_seconds(row),
                             int(os.stat(os.path.join(self.root, target)).st_mtime), target)

    def test_no_and_missing_key(self):
        code, boxes = self.run_program(None, "n\n")
        self.assertEqual((EXIT["answered_no"], [CONFIRM]), (code, boxes))
        code, boxes = self.run_program(None, "y\n")
        self.assertEqual((EXIT["not_installed"], [CONFIRM, NOT_INSTALLED]), (code, boxes))
        for target, _ in ROWS:
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(b"old", f.read())

    def test_a_run_that_cannot_start_asks_nothing(self):
        """Without memory for its first object the updater ends before its
        question: its own exit code, not a No, and nothing written."""
        if WRAPPER:
            self.skipTest("valgrind's allocator takes the place of the one the fault is planted in")
        env = dict(self.env_with_key(test_game.values()),
                   PLOVIK_TEST_FAIL="new")
        done = subprocess.run([os.environ["PLOVIK_SEAMED_PROGRAM"], EXE], input=b"y\n",
                              env=env, capture_output=True, timeout=RUN_SECONDS,
                              start_new_session=True)
        told = done.stderr.decode("utf-8", "replace")
        self.assertEqual(EXIT["not_started"], done.returncode, told)
        self.assertEqual(NOTHING_CHANGED.encode(), done.stdout, "no box, only the outcome")
        self.assertNotIn("[y/n]", told)
        self.assertEqual(told.splitlines()[-1:],
                         ["plovik-update-seamed: the updater could not start: out of memory"])
        for target, _ in ROWS:
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(b"old", f.read(), target)

    def test_a_payload_that_cannot_be_loaded_is_named(self):
        """Without memory for the first payload's block, the run ends
        PackageBroken at once, and one line names the exe and the payload."""
        if WRAPPER:
            self.skipTest("valgrind's allocator takes the place of the one the fault is planted in")
        env = dict(self.env_with_key({"": "C:\\Game\\", "DLL": "C:\\Game\\DLL"}),
                   PLOVIK_TEST_FAIL="GlobalAlloc")
        done = subprocess.run([os.environ["PLOVIK_SEAMED_PROGRAM"], "-y", EXE], env=env,
                              capture_output=True, timeout=RUN_SECONDS, start_new_session=True)
        told = done.stderr.decode("utf-8", "replace")
        first = facts.PAYLOADS[0]
        self.assertEqual(EXIT["package_broken"], done.returncode, told)
        self.assertEqual(told.splitlines()[-1:],
                         [f"plovik-update-seamed: {EXE}: its resource {first['type']} "
                          f"{first['id']} ({first['file']}) could not be loaded: out of memory"])
        for target, _ in ROWS:
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(b"old", f.read(), target)

    def test_values_ending_in_a_lone_lead_byte(self):
        """A directory whose last byte is a lead byte of code page 932 (0x83,
        as REG_BINARY): joined, it would end in ソ (0x83 0x5C) and name a
        file beside it. Its rows write nothing; the run ends WriteFailed."""
        plovik = os.path.join(self.root, "Games", "プロビック")
        os.makedirs(plovik)
        lone_lead = "C:\\Games\\プロビック".encode("cp932") + b"\x83"
        library = (test_game.LIBRARY + "\\lib").encode("cp932") + b"\x83"
        for values, written in [(test_game.values(game=lone_lead), 0),
                                (test_game.values(library=library), 1)]:
            with self.subTest(values=values):
                for target, _ in ROWS:
                    put_old(os.path.join(self.root, target))
                before = tree(self.root)
                code, boxes = self.run_program(values, "y\n")
                self.assertEqual((EXIT["write_failed"], [CONFIRM, WRITE_FAILED]), (code, boxes))
                after = tree(self.root)
                for target, row in ROWS[:written]:
                    self.assertEqual(carried(row), after.pop(target)[1], target)
                    before.pop(target)
                before.pop("user.reg", None)
                after.pop("user.reg")
                self.assertEqual(before, after)


WRITE_FAILED = (facts.CAPTION,) + facts.BOXES["write_failed"][::-1]
REGISTRY_LIMIT = 64 << 20  # bytes; the documented limit on a registry file
GAME_KEY = "[" + KEY + "]\n"
USAGE = re.compile(r"^usage: plovik-update \[-y\|--yes\] \[--prefix DIR\] PATH/TO/PlovikUpdate\.exe\n"
                   r" +plovik-update --list \| --help \| --version\n"
                   r".*WINEPREFIX.*PLOVIK_REGISTRY.*PLOVIK_DRIVE_C.*-y answers.*\n$", re.S)


def clean_environment(**variables):
    """The test's environment without any registry or drive setting of the
    caller's, and a home without prefixes to find."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PLOVIK_", "XDG_")) and k != "WINEPREFIX"}
    env.update(TZ="Asia/Tokyo", HOME="/nonexistent")
    env.update(variables)
    return env


def export_lines(values):
    """The key's value lines in an export, each with its line end."""
    return "".join(line + "\n" for line in registry.value_lines(values))


def put_old(path):
    """Lays an old file down at path, removing what stood there first: a
    FIFO a failed check left behind would block an open for writing."""
    if os.path.lexists(path):
        os.remove(path)
    with open(path, "wb") as f:
        f.write(b"old")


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


class Install(unittest.TestCase):
    """A game install as drive C: in a scratch directory, with a good export."""

    def setUp(self):
        self.scratch = scratch_dir("startup")
        self.root = self.scratch.name
        self.drive_c = os.path.join(self.root, "c")
        test_game.lay_down(self.drive_c)
        self.good_reg = self.write("good.reg", "REGEDIT4\n\n" + GAME_KEY +
                                   export_lines(test_game.values()))

    def tearDown(self):
        # A run on the prefix makes its server's directory, as Wine would.
        prefix = os.path.join(self.root, "prefix")
        if os.path.isdir(prefix):
            shutil.rmtree(os.path.join(f"/tmp/.wine-{os.getuid()}", server_dir_name(prefix)),
                          ignore_errors=True)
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

    def run_program(self, env, args=(EXE,), answer=b"y\n", waits=0, **options):
        """Runs the program to its end, which no run may wait for long:
        `waits` seconds that the program itself waits, and its own time."""
        return run([PROGRAM, *args], input=answer, env=env, timeout=waits + RUN_SECONDS,
                   **options)

    def run_with_piped_registry(self, export):
        """Runs the program with PLOVIK_REGISTRY a pipe that `export` is
        written into: (the run, the pipe's descriptor)."""
        read_end, write_end = os.pipe()

        def write():
            os.write(write_end, export)
            os.close(write_end)

        writer = threading.Thread(target=write)
        writer.start()
        try:
            done = self.run_program(self.env(PLOVIK_REGISTRY=f"/dev/fd/{read_end}"),
                                    pass_fds=(read_end,))
        finally:
            writer.join()
            os.close(read_end)
        return done, read_end

    def env(self, **variables):
        return clean_environment(**dict(dict(PLOVIK_REGISTRY=self.good_reg,
                                             PLOVIK_DRIVE_C=self.drive_c), **variables))

    def read_targets(self):
        contents = []
        for target, _ in ROWS:
            with open(os.path.join(self.drive_c, target), "rb") as f:
                contents.append(f.read())
        return contents

    def assert_targets_updated(self):
        for (target, row), data in zip(ROWS, self.read_targets()):
            self.assertEqual(carried(row), data, target)
            self.assertEqual(facts.last_write_utc_seconds(row),
                             int(os.stat(os.path.join(self.drive_c, target)).st_mtime), target)


class StartUp(Install):
    """What the program says about its own configuration: one line on standard
    error naming the variable, the file or line and the problem, a non-zero
    exit, no box and nothing written."""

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
            ("missing file", {"PLOVIK_REGISTRY": "{root}/none.reg", "PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY: {root}/none.reg: cannot be read: No such file or directory"),
            ("directory as file", {"PLOVIK_REGISTRY": "{root}", "PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY: {root}: is a directory"),
            ("device as file", {"PLOVIK_REGISTRY": "/dev/zero", "PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY: /dev/zero: is not a regular file"),
            ("FIFO without a writer", {"PLOVIK_REGISTRY": "{root}/fifo.reg",
                                       "PLOVIK_DRIVE_C": "{c}", "fifo": "fifo.reg"},
             "PLOVIK_REGISTRY: {root}/fifo.reg: is empty"),
            ("registry variable empty", {"PLOVIK_REGISTRY": "", "PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY is empty: it names the registry file"),
            ("drive C without the registry", {"PLOVIK_DRIVE_C": "{c}"},
             "PLOVIK_REGISTRY is not set: with PLOVIK_DRIVE_C set it names the registry file"),
            ("prefix and drive C without the registry",
             {"WINEPREFIX": "{root}/prefix", "PLOVIK_DRIVE_C": "{c}",
              "user.reg": "WINE REGISTRY Version 2\n"},
             "PLOVIK_REGISTRY is not set: with PLOVIK_DRIVE_C set it names the registry file "
             "(WINEPREFIX is not used then)"),
            ("prefix variable empty", {"WINEPREFIX": ""},
             "WINEPREFIX is empty: it names the game's Wine prefix"),
            ("FIFO as user.reg", {"WINEPREFIX": "{root}/prefix", "fifo": "prefix/user.reg"},
             "WINEPREFIX: {root}/prefix/user.reg: is not a regular file"),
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
            ("prefix missing", {"WINEPREFIX": "{root}/nowhere"},
             "WINEPREFIX: {root}/nowhere: is no directory, so no Wine prefix"),
            ("registry and prefix without drive C",
             {"PLOVIK_REGISTRY": "{root}/good.reg", "WINEPREFIX": "{root}/prefix"},
             "PLOVIK_DRIVE_C is not set: it names the directory that stands for drive C: "
             "(PLOVIK_REGISTRY turns WINEPREFIX off)"),
            ("prefix without user.reg", {"WINEPREFIX": "{root}/prefix"},
             "WINEPREFIX: {root}/prefix/user.reg: cannot be read: No such file or directory"),
            ("prefix with random user.reg", {"WINEPREFIX": "{root}/prefix", "user.reg": "x\n"},
             "WINEPREFIX: {root}/prefix/user.reg: neither a regedit export nor a Wine "
             "registry file"),
            ("prefix without drive C", {"WINEPREFIX": "{root}/prefix", "no c:": True,
                                        "user.reg": "WINE REGISTRY Version 2\n"},
             "WINEPREFIX: {root}/prefix/dosdevices/c: does not lead to a directory"),
            ("a value before the first key",
             {"PLOVIK_REGISTRY": "{root}/bad.reg", "PLOVIK_DRIVE_C": "{c}",
              "whole bad.reg": 'REGEDIT4\n\n"DLL"="C:\\\\Game\\\\DLL"\n' + GAME_KEY},
             "PLOVIK_REGISTRY: {root}/bad.reg: line 3: a value before the first key"),
            ("a registry file past the size limit",
             {"PLOVIK_REGISTRY": "{root}/bad.reg", "PLOVIK_DRIVE_C": "{c}",
              "bad.reg size": REGISTRY_LIMIT + 1, "slow": True},
             "PLOVIK_REGISTRY: {root}/bad.reg: larger than 64 MiB"),
        ] + ([] if WRAPPER else [  # too slow to parse under valgrind
            ("a registry file at the size limit is read",
             {"PLOVIK_REGISTRY": "{root}/bad.reg", "PLOVIK_DRIVE_C": "{c}",
              "bad.reg size": REGISTRY_LIMIT, "slow": True},
             "PLOVIK_REGISTRY: {root}/bad.reg: neither a regedit export nor a Wine "
             "registry file"),
        ]) + [
            ("a value read outside code page 932",
             {"PLOVIK_REGISTRY": "{root}/bad.reg", "PLOVIK_DRIVE_C": "{c}",
              "bad.reg": '"DLL"="C:\\\\Café"'},
             'PLOVIK_REGISTRY: {root}/bad.reg: line 4: the value "DLL" holds text that code '
             "page 932 cannot write"),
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
                if "fifo" in variables:
                    os.mkfifo(os.path.join(self.root, variables.pop("fifo")))
                if "bad.reg" in variables:
                    self.write("bad.reg", "REGEDIT4\n\n" + GAME_KEY + variables.pop("bad.reg") +
                               "\n" + export_lines(test_game.values(library=None)))
                if "whole bad.reg" in variables:
                    self.write("bad.reg", variables.pop("whole bad.reg"))
                if "bad.reg size" in variables:  # zeros, and no disk taken
                    with open(os.path.join(self.root, "bad.reg"), "wb") as f:
                        f.truncate(variables.pop("bad.reg size"))
                expand = lambda text: text.format(root=self.root, c=self.drive_c)
                slow = variables.pop("slow", False)
                # Reading 64 MiB in the debug build takes seconds on busy cores.
                done = self.run_program(clean_environment(
                    **{k: expand(v) for k, v in variables.items()}), waits=30 if slow else 0)
                self.assertEqual(EXIT["setup"], done.returncode)
                self.assertEqual("plovik-update: " + expand(message) + "\n",
                                 said.own_lines(done.stderr))
                self.assertEqual(b"", done.stdout)  # not asked
                for extra in ("prefix", "bad.reg", "fifo.reg"):
                    path = os.path.join(self.root, extra)
                    if os.path.isdir(path):
                        shutil.rmtree(path)
                    elif os.path.exists(path):
                        os.remove(path)
                self.assertEqual(before, tree(self.root))  # nothing written

    def test_arguments(self):
        """One exe, options before or after it; "--" ends the options. Else
        the usage line on standard error, exit 2, nothing asked or written."""
        env = clean_environment(PLOVIK_REGISTRY=self.good_reg, PLOVIK_DRIVE_C=self.drive_c)
        done = self.run_program(env, ["--help"])
        self.assertEqual((0, b""), (done.returncode, done.stderr))
        self.assertRegex(done.stdout.decode(), USAGE)
        os.symlink(EXE, os.path.join(self.root, "-y"))
        for args in ([], ["-h"], ["-h", EXE], [EXE, EXE], [""], ["-y"], ["--yes=1", EXE],
                     ["-Y", EXE], [EXE, "-x"], ["--", "-y", EXE], ["-yy", EXE], ["--list", EXE],
                     ["--prefix"], ["--prefix=", EXE], ["--list", "--prefix", "/p"]):
            with self.subTest(args=args):
                done = self.run_program(env, args)
                self.assertEqual((EXIT["usage"], b""), (done.returncode, done.stdout))
                self.assertRegex(done.stderr.decode(), USAGE)
        for target, _ in ROWS:
            with open(os.path.join(self.drive_c, target), "rb") as f:
                self.assertEqual(b"old", f.read())
        # The "-y" after "--" is the exe's name.
        for args, answer in (([EXE, "-y"], b""), (["--yes", EXE], b""), (["--", EXE], b"y\n"),
                             (["-y", "--", "-y"], b""), ([EXE, "--"], b"y\n")):
            with self.subTest(args=args):
                for target, _ in ROWS:
                    put_old(os.path.join(self.drive_c, target))
                done = self.run_program(env, args, answer=answer, cwd=self.root)
                self.assertEqual((EXIT["done"], [CONFIRM, DONE]),
                                 (done.returncode, boxes_of(done)))
                self.assert_targets_updated()

    def test_what_it_updates_from_and_where(self):
        """Before the question: the exe with its file version, then the
        prefix or drive C: that the run updates."""
        prefix = self.prefix("WINE REGISTRY Version 2\n")
        with open(EXE, "rb") as f:
            image = bytearray(f.read())
        # VS_FIXEDFILEINFO: its signature, then dwStrucVersion, then the
        # file version's two halves.
        fixed = image.index(struct.pack("<I", facts.VERSION_FIXED["Signature"]))
        image[fixed + 8:fixed + 16] = struct.pack("<II", 0x00020003, 0x00040005)
        other = self.write("other.exe", resources.with_checksum(image))
        image[fixed:fixed + 4] = b"\0\0\0\0"
        unversioned = self.write("unversioned.exe", resources.with_checksum(image))
        on_c = f"Game: drive C: {self.drive_c} (PLOVIK_DRIVE_C)"
        cases = [  # (environment, exe, its file version, the game's line)
            (self.env(), EXE, FILE_VERSION, on_c),
            (clean_environment(WINEPREFIX=prefix), EXE, FILE_VERSION,
             f"Game: the Wine prefix {prefix}"),
            (self.env(), other, "2.3.4.5", on_c),
            (self.env(), unversioned, "unknown", on_c),
        ]
        for env, exe, version, game in cases:
            with self.subTest(game, exe=exe):
                done = self.run_program(env, [exe], answer=b"n\n")
                self.assertEqual(EXIT["answered_no"], done.returncode)
                self.assertEqual(f"Release: {exe} (file version {version}, not signed)\n"
                                 f"{game}\n", done.preamble)

    def test_a_file_without_the_key_is_not_installed(self):
        for name, text in (("regedit export", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other]\n"),
                           ("Wine registry file", "WINE REGISTRY Version 2\n[Other] 1\n")):
            with self.subTest(name):
                path = self.write("other.reg", text)
                done = self.run_program(
                    clean_environment(PLOVIK_REGISTRY=path, PLOVIK_DRIVE_C=self.drive_c))
                boxes = [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode())]
                self.assertEqual((EXIT["not_installed"], [CONFIRM, NOT_INSTALLED]),
                                 (done.returncode, boxes))
                self.assertEqual(f"plovik-update: {KEY}: no such key\n", said.own_lines(done.stderr))

    def test_a_failed_update_names_the_file_or_the_value(self):
        """WriteFailed: one line on standard error with the file's Win32 and
        host paths and the host's reason; NotInstalled: one line with the key
        and the value. The boxes stay as they are."""
        lib = ROWS[1][1]["file"]
        script = lambda: os.path.join(self.drive_c, ROWS[0][0])
        library = lambda: os.path.join(self.drive_c, ROWS[1][0])
        game, script_path = test_game.GAME, test_game.targets()[0]
        gone = game + "\\Gone"
        cases = [  # (name, values, prepare, outcome, line with {c} for drive C:'s directory)
            ("script read-only", test_game.values(),
             lambda: os.chmod(script(), 0o444), "write_failed",
             f"cannot write {script_path} ({{c}}/{ROWS[0][0]}): "
             f"{os.strerror(errno.EACCES)}"),
            ("directory in the script's place", test_game.values(game=game),
             lambda: (os.remove(script()), os.mkdir(script())), "write_failed",
             f"cannot write {script_path} ({{c}}/{ROWS[0][0]}): "
             f"{os.strerror(errno.EISDIR)}"),
            ("library directory missing", test_game.values(game=game, library=gone),
             None, "write_failed",
             f"cannot write {test_game.targets(library=gone)[1]} "
             f"({{c}}/{test_game.files(library=gone)[1]}): {os.strerror(errno.ENOENT)}"),
            ("library read-only, named in other letter case",
             test_game.values(game=game, library=test_game.LIBRARY.lower() + "\\"),
             lambda: os.chmod(library(), 0o444), "write_failed",
             f"cannot write {test_game.LIBRARY.lower()}\\\\{lib} ({{c}}/{ROWS[1][0]}): "
             f"{os.strerror(errno.EACCES)}"),
            ("unmapped drive", test_game.values(game="Q" + game[1:]), None,
             "write_failed", f"cannot write Q{script_path[1:]}: it leads to no drive"),
            ("no default value", test_game.values(game=None), None, "not_installed",
             f"{KEY}: the default value is missing"),
            ("empty library value", test_game.values(game=game, library=""), None,
             "write_failed",
             f'{KEY}: the value "{test_game.LIBRARY_VALUE}" names no directory: the files it '
             "names could not be written"),
        ]
        for name, values, prepare, outcome, line in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                if prepare:
                    prepare()
                path = self.write("case.reg", "REGEDIT4\n\n" + GAME_KEY + export_lines(values))
                done = self.run_program(self.env(PLOVIK_REGISTRY=path))
                boxes = [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode())]
                box = (facts.CAPTION,) + facts.BOXES[outcome][::-1]
                self.assertEqual((EXIT[outcome], [CONFIRM, box]), (done.returncode, boxes))
                self.assertEqual(f"plovik-update: {line.format(c=self.drive_c)}\n",
                                 said.own_lines(done.stderr))

    def test_paths_that_must_not_reach_the_host(self):
        """Game directories that a careless mapping would find on the host:
        each must end in WriteFailed with the host's copy untouched."""
        host_game = os.path.join(self.root, "host", "Game")
        os.makedirs(host_game)
        with open(os.path.join(host_game, ROWS[0][1]["file"]), "wb") as f:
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
                self.assertEqual((EXIT["write_failed"], [CONFIRM, WRITE_FAILED]),
                                 (done.returncode, boxes))
                after = tree(self.root)
                after.pop("paths.reg")
                self.assertEqual({k: v for k, v in before.items() if k != "paths.reg"}, after)


class RefusedExes(Install):
    """An exe the program cannot take: one line naming the file and what is
    wrong, exit 6, nothing asked or written."""

    def test_refusals(self):
        with open(EXE, "rb") as f:
            image = f.read()
        last = facts.PAYLOADS[-1]  # renamed, it keeps the type names' order
        lacking = os.path.join(self.root, "lacking.exe")
        resources.copy_with_renamed_type(EXE, last["type"], last["type"][:-1] + "9", lacking)
        # The last payload's data entry saying it holds no byte.
        pe = pefile.PE(EXE)
        entry = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if str(e.name) == last["type"])
        data = entry.directory.entries[0].directory.entries[0].data.struct
        emptied = bytearray(image)
        struct.pack_into("<I", emptied, data.get_field_absolute_offset("Size"), 0)
        cases = [  # (name, the exe, what is wrong with it)
            ("a text file", self.write("notes.exe", "PlovikUpdate ver1.01\n"), "is no PE image"),
            ("an empty library", self.write("empty.exe", resources.with_checksum(emptied)),
             f"carries an empty resource {last['type']} {last['id']} ({last['file']})"),
            ("an exe cut short", self.write("cut.exe", image[:len(image) // 2]), "is truncated"),
            ("an exe lacking a library", lacking,
             f"carries no resource {last['type']} {last['id']} ({last['file']})"),
        ]
        before = tree(self.root)
        for name, exe, problem in cases:
            with self.subTest(name):
                done = self.run_program(self.env(), [exe])
                self.assertEqual((EXIT["package_broken"], b""), (done.returncode, done.stdout))
                self.assertEqual(f"plovik-update: {exe}: {problem}\n", done.stderr.decode())
                self.assertEqual(before, tree(self.root))
        # The exe comes before the configuration, which it never gets to.
        done = self.run_program(clean_environment(), [lacking])
        self.assertEqual(EXIT["package_broken"], done.returncode)


def boxes_of(done):
    return [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode("utf-8"))]


# Each layout in which a Wine build keeps a prefix's server: (case, the
# prefix's "wineserver" file as (text, mode) or None, the program's TMPDIR
# (None: unset), where the server's directory lies, whether Wine looks
# there). A Wine of the user may have had another TMPDIR than the program,
# or none: the program looks under its own and under /tmp. In the texts
# {tmp} is a directory of the test's, {scratch} the scratch
# directory and working directory, {uid} the user, {tag} a name of the
# test's. The program must refuse exactly where Wine would find the server.
LAYOUTS = [
    ("upstream", None, "{tmp}", "/tmp/.wine-{uid}", True),
    ("debian in /tmp", ("wine-{tag}", 0o400), None, "/tmp/wine-{tag}", True),
    ("debian in TMPDIR", ("wine-{tag}", 0o400), "{tmp}", "{tmp}/wine-{tag}", True),
    ("debian in /tmp, the program's TMPDIR set", ("wine-{tag}", 0o400), "{tmp}",
     "/tmp/wine-{tag}", True),
    ("debian in /tmp, the program's TMPDIR empty", ("wine-{tag}", 0o400), "", "/tmp/wine-{tag}",
     True),
    ("debian in /tmp, the program's TMPDIR relative", ("wine-{tag}", 0o400), "tmp",
     "/tmp/wine-{tag}", True),
    ("debian, an empty TMPDIR names the prefix", ("wine-{tag}", 0o400), "", "{prefix}/wine-{tag}",
     True),
    ("debian, not from the working directory", ("wine-{tag}", 0o400), "{tmp}",
     "{scratch}/wine-{tag}", False),
    ("debian, the line end is part of the name", ("wine-{tag}\nsecond line", 0o400), "{tmp}",
     "{tmp}/wine-{tag}\n", True),
    ("debian, a name without its line end is another", ("wine-{tag}\n", 0o400), "{tmp}",
     "{tmp}/wine-{tag}", False),
    ("debian, an absolute name lies under TMPDIR", ("{scratch}/named", 0o400), "{tmp}",
     "{tmp}/{scratch}/named", True),
    ("debian, an absolute name is not taken as it stands", ("{scratch}/named", 0o400), "{tmp}",
     "{scratch}/named", False),
    ("debian, a file Wine replaces (mode 0644)", ("wine-{tag}", 0o644), "{tmp}",
     "{tmp}/wine-{tag}", False),
]

# Layouts a user with their own /run/user directory has, or another user
# makes: (case, /run/user/<uid> exists, the root's owner ("me" or "root"),
# its mode, the server directory's mode, whether Wine looks there).
OTHER_USER_LAYOUTS = [
    ("debian in /run/user/<uid>", True, "/run/user/{uid}/wine", "me", 0o700, 0o700, True),
    ("debian, the wineserver file beside /run/user/<uid>", True, "{tmp}/wine-{tag}", "me", 0o700,
     0o700, True),
    ("/tmp/.wine-<uid> of another user", False, "/tmp/.wine-{uid}", "root", 0o700, 0o700, False),
    ("/tmp/.wine-<uid> open to others", False, "/tmp/.wine-{uid}", "me", 0o777, 0o700, False),
    ("a server directory open to others", False, "/tmp/.wine-{uid}", "me", 0o700, 0o755, False),
]


def server_dir_name(prefix):
    st = os.stat(prefix)
    return f"server-{st.st_dev:x}-{st.st_ino:x}"


def syscall_of(pid):
    """The number and first argument of the call `pid` waits in, as text."""
    with open(f"/proc/{pid}/syscall") as f:
        return f.read().split()[:2]


class WineRunning(Install):
    """With WINEPREFIX, a running Wine server of the prefix makes the program
    wait for it, and refuse when it stays: nothing asked, read or written. A
    server that starts while the question waits is found before the first
    write, and nothing is written; while the program writes, it holds the
    server's lock, as a running server would."""

    USER_REG = "\n".join(["WINE REGISTRY Version 2", ""] +
                         registry.user_reg_key(facts.KEY, test_game.values(), modified=1)) + "\n"

    def setUp(self):
        super().setUp()
        self.tag = os.path.basename(self.root)
        self.tmp = os.path.join(self.root, "tmp")
        os.mkdir(self.tmp, 0o700)
        self.made = []  # directories the program may have made, removed afterwards

    def tearDown(self):
        for path in self.made:
            shutil.rmtree(path, ignore_errors=True)
        super().tearDown()

    def server_roots_made(self, prefix, uid):
        """Where the program makes the server's directory in a run: removed later."""
        name = server_dir_name(prefix)
        self.made.append(os.path.join(f"/tmp/.wine-{uid}", name))

    def wine_env(self, prefix, **variables):
        env = clean_environment(WINEPREFIX=prefix, TMPDIR=self.tmp)
        env.update(variables)
        return env

    def expected_refusal(self, prefix):
        absolute = os.path.realpath(prefix)
        return (f"plovik-update: Wine is running in {absolute}: close the game and every Wine "
                f"program in that prefix (or run WINEPREFIX={shlex.quote(absolute)} wineserver "
                "-k), then run this again\n")

    def run_answering_later(self, env, before_answer, **options):
        """Runs the program; once it has asked, calls before_answer() and answers y."""
        options.setdefault("start_new_session", True)
        return pipes.run_answering_later(WRAPPER + [PROGRAM, EXE], env, before_answer,
                                         RUN_SECONDS, **options)

    def check_layout(self, prefix, env, root, wine_looks, owner=None, root_mode=0o700,
                     dir_mode=0o700, **options):
        """A lock held in root from after the question: refused where Wine looks,
        updated elsewhere."""
        def start_wine():
            server = WineServerDirectory(prefix, root, owner, root_mode, dir_mode)
            server.hold(60)
            return server

        self.check_started_after_asking(prefix, env, start_wine, wine_looks, **options)

    def check_started_after_asking(self, prefix, env, start_wine, wine_looks, **options):
        """A stand-in server start_wine() starts after the question: refused
        when it is one of the prefix, updated otherwise."""
        install = os.stat(self.drive_c)
        for target, _ in ROWS:
            put_old(os.path.join(self.drive_c, target))
            os.chown(os.path.join(self.drive_c, target), install.st_uid, install.st_gid)
        before = tree(self.drive_c)
        servers = []
        try:
            done = self.run_answering_later(env, lambda: servers.append(start_wine()), **options)
        finally:
            for server in servers:
                server.close()
        if wine_looks:
            self.assertEqual((EXIT["wine_running"], self.expected_refusal(prefix)),
                             (done.returncode, said.own_lines(done.stderr)))
            self.assertEqual([CONFIRM, WRITE_FAILED], boxes_of(done))
            self.assertEqual(before, tree(self.drive_c))
        else:
            self.assertEqual((EXIT["done"], ""), (done.returncode, said.own_lines(done.stderr)))
            self.assert_targets_updated()

    def test_a_running_server_is_waited_for_or_refused(self):
        prefix = self.prefix(self.USER_REG)
        self.server_roots_made(prefix, os.getuid())
        server = WineServerDirectory(prefix, f"/tmp/.wine-{os.getuid()}")
        try:
            server.hold(60)
            before = tree(self.root)
            started = time.monotonic()
            done = self.run_program(clean_environment(WINEPREFIX=prefix + "/"), waits=8)
            waited = time.monotonic() - started
            self.assertEqual((EXIT["wine_running"], self.expected_refusal(prefix)),
                             (done.returncode, said.own_lines(done.stderr)))
            self.assertEqual(b"", done.stdout)  # nothing asked
            self.assertGreater(waited, 3)  # a lingering server is waited for
            self.assertEqual(before, tree(self.root))
            # A server that ends within the wait: the update goes on.
            server.hold(1)
            done = self.run_program(clean_environment(WINEPREFIX=prefix), ["-y", EXE])
            self.assertEqual((EXIT["done"], ""), (done.returncode, said.own_lines(done.stderr)))
            self.assert_targets_updated()
            # With our own variables there is no prefix to ask about.
            server.hold(60)
            done = self.run_program(self.env(WINEPREFIX=prefix), ["-y", EXE])
            self.assertEqual((EXIT["done"], ""), (done.returncode, said.own_lines(done.stderr)))
        finally:
            server.close()

    def test_a_server_is_found_where_wine_keeps_it(self):
        prefix = self.prefix(self.USER_REG)
        values = dict(uid=os.getuid(), tmp=self.tmp, scratch=self.root, tag=self.tag,
                      prefix=prefix)
        for case, wineserver, tmpdir, root, wine_looks in LAYOUTS:
            with self.subTest(case):
                root = root.format(**values)
                self.server_roots_made(prefix, os.getuid())
                self.made.append(os.path.join(root, server_dir_name(prefix)))
                os.makedirs(os.path.dirname(root), exist_ok=True)
                file = os.path.join(prefix, "wineserver")
                if wineserver:
                    with open(file, "w") as f:
                        f.write(wineserver[0].format(**values))
                    os.chmod(file, wineserver[1])
                try:
                    env = self.wine_env(prefix)
                    if tmpdir is None:
                        del env["TMPDIR"]
                    else:
                        env["TMPDIR"] = tmpdir.format(**values)
                    self.check_layout(prefix, env, root, wine_looks, cwd=self.root)
                finally:
                    if wineserver:
                        os.remove(file)

    def test_a_server_is_found_where_it_works(self):
        """A process of the user working in the prefix's server directory is
        its server, under any parent and in a /tmp of its own, even with the
        directory removed; another user's is not."""
        prefix = self.prefix(self.USER_REG)
        self.server_roots_made(prefix, os.getuid())
        # Open to another user, who must reach it.
        shared = os.path.join(self.root, "shared")
        os.makedirs(shared)
        for path in (self.root, shared):
            os.chmod(path, 0o755 if path == self.root else 0o777)
        elsewhere = os.path.join(shared, "another-tmp", f"wine-{self.tag}")
        stranger = 40000 + os.getpid() % 20000

        def as_stranger():
            os.setgroups([])
            os.setgid(stranger)
            os.setuid(stranger)

        cases = [("under a TMPDIR of its own", dict(parent=elsewhere), True),
                 ("in a /tmp of its own", dict(private_tmp=True), True),
                 ("its directory removed under it", dict(parent=elsewhere, removed=True), True),
                 ("as another user", dict(parent=shared, become=as_stranger), False)]
        if os.getuid() != 0:
            cases.pop()
        for case, where, wine_looks in cases:
            with self.subTest(case):
                self.check_started_after_asking(
                    prefix, self.wine_env(prefix), lambda: WineServerProcess(prefix, **where),
                    wine_looks)

    def run_stuck_in_writing(self, env, while_stuck):
        """Runs the program, answers Yes, and with its outcome box stuck in a
        full pipe calls while_stuck(); then lets it end: (exit status,
        stderr, standard output)."""
        read_end, write_end = pipes.one_page_pipe()
        program = subprocess.Popen([PROGRAM, EXE], stdin=subprocess.PIPE, stdout=write_end,
                                   stderr=subprocess.PIPE, env=env)
        out = b""
        try:
            deadline = time.monotonic() + RUN_SECONDS
            while syscall_of(program.pid) != ["0", "0x0"]:  # reading its answer
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            # Room for the answer's record, not for the outcome box's.
            pipes.leave_room(read_end, write_end)
            program.stdin.write(b"y\n")
            program.stdin.close()
            deadline = time.monotonic() + RUN_SECONDS
            while syscall_of(program.pid) != ["1", "0x1"]:  # writing its outcome
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.05)
            while_stuck(program)
        finally:
            os.close(write_end)
            while chunk := os.read(read_end, 65536):
                out += chunk
            os.close(read_end)
            program.wait(timeout=RUN_SECONDS)
            err = program.stderr.read()
            program.stderr.close()
        return program.returncode, err, out

    def test_a_server_started_while_writing_is_told(self):
        """A server that starts while the files are written, where no lock of
        the program keeps it out (another TMPDIR, a /tmp of its own): the
        files are written, and the program says that the game must start
        again, with its own exit code."""
        if WRAPPER:
            self.skipTest("the program's calls are valgrind's under memcheck")
        prefix = self.prefix(self.USER_REG)
        self.server_roots_made(prefix, os.getuid())
        for case, where in [("under another TMPDIR", dict(parent=os.path.join(self.root, "x"))),
                            ("in a /tmp of its own", dict(private_tmp=True))]:
            with self.subTest(case):
                for target, _ in ROWS:
                    put_old(os.path.join(self.drive_c, target))
                servers = []
                try:
                    code, err, out = self.run_stuck_in_writing(
                        self.wine_env(prefix),
                        lambda _: servers.append(WineServerProcess(prefix, **where)))
                finally:
                    for server in servers:
                        server.close()
                self.assertEqual(
                    (EXIT["wine_started"],
                     f"plovik-update: Wine started in {os.path.realpath(prefix)} while the files "
                     "were written: close the game and every Wine program in that prefix, then "
                     "start the game again\n"),
                    (code, said.own_lines(err)))
                self.assertEqual([DONE], boxes_of_text(out.decode()))
                self.assert_targets_updated()

    def other_user(self):
        """A user id of no one's, who owns the install and the prefix; the
        program runs as that user."""
        if os.getuid() != 0:
            self.skipTest("needs root to act as another user")
        uid = 40000 + os.getpid() % 20000
        for top, dirs, files in os.walk(self.root):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                os.lchown(name, uid, uid)

        def become():
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)

        return uid, become

    def test_directories_wine_would_not_use_are_not_trusted(self):
        prefix = self.prefix(self.USER_REG)
        uid, become = self.other_user()
        values = dict(uid=uid, tmp=self.tmp, scratch=self.root, tag=self.tag)
        run = f"/run/user/{uid}"
        for case, has_run, root, owner, root_mode, dir_mode, wine_looks in OTHER_USER_LAYOUTS:
            with self.subTest(case):
                root = root.format(**values)
                self.made += [f"/tmp/.wine-{uid}", run]
                if has_run:
                    os.makedirs(run, 0o700)
                    os.chown(run, uid, uid)
                file = os.path.join(prefix, "wineserver")
                with open(file, "w") as f:
                    f.write(f"wine-{self.tag}")
                os.chmod(file, 0o400)
                os.chown(file, uid, uid)
                try:
                    self.check_layout(prefix, self.wine_env(prefix), root, wine_looks,
                                      uid if owner == "me" else 0, root_mode, dir_mode,
                                      preexec_fn=become)
                finally:
                    os.remove(file)
                    for path in (run, f"/tmp/.wine-{uid}"):
                        shutil.rmtree(path, ignore_errors=True)

    def test_what_cannot_be_examined_is_refused(self):
        """A place Wine's server would use that the program cannot examine,
        and a prefix of another user: refused at once, nothing asked or written."""
        prefix = self.prefix(self.USER_REG)
        uid, become = self.other_user()
        self.made.append(f"/tmp/.wine-{uid}")
        server = os.path.join(f"/tmp/.wine-{uid}", server_dir_name(prefix))
        wineserver = os.path.join(prefix, "wineserver")

        def lock_unreadable():
            os.makedirs(server)
            for path in (os.path.dirname(server), server):
                os.chmod(path, 0o700)
            open(os.path.join(server, "lock"), "wb").close()
            os.chmod(os.path.join(server, "lock"), 0)
            for path in (os.path.dirname(server), server, os.path.join(server, "lock")):
                os.chown(path, uid, uid)
            return os.path.join(server, "lock") + ": Permission denied"

        named = os.path.join(self.tmp, f"wine-{self.tag}")

        def root_closed():
            with open(wineserver, "w") as f:
                f.write(f"wine-{self.tag}")
            os.chmod(wineserver, 0o400)
            os.chown(wineserver, uid, uid)
            os.mkdir(named, 0)
            os.chown(named, uid, uid)
            return os.path.join(named, server_dir_name(prefix)) + ": Permission denied"

        def wineserver_file_unreadable():
            with open(wineserver, "w") as f:
                f.write(f"wine-{self.tag}")
            os.chmod(wineserver, 0o400)
            return wineserver + ": Permission denied"

        for case, make in [("a lock that cannot be opened", lock_unreadable),
                           ("a directory that cannot be searched", root_closed),
                           ("a wineserver file that cannot be read", wineserver_file_unreadable)]:
            with self.subTest(case):
                why = make()
                before = tree(self.drive_c)
                try:
                    done = self.run_program(self.wine_env(prefix), ["-y", EXE], preexec_fn=become)
                finally:
                    shutil.rmtree(named, ignore_errors=True)
                    shutil.rmtree(f"/tmp/.wine-{uid}", ignore_errors=True)
                    if os.path.exists(wineserver):
                        os.remove(wineserver)
                self.assertEqual(
                    (EXIT["wine_running"], b"", "plovik-update: cannot tell whether Wine is running"
                     f" in {os.path.realpath(prefix)}: {why}\n"),
                    (done.returncode, done.stdout, done.stderr.decode()))
                self.assertEqual(before, tree(self.drive_c))
        with self.subTest("a prefix of another user"):
            # Now run as root on that user's prefix, as sudo would.
            done = self.run_program(self.wine_env(prefix), ["-y", EXE])
            try:
                owner = pwd.getpwuid(uid).pw_name
            except KeyError:
                owner = f"uid {uid}"
            self.assertEqual(
                (EXIT["setup"], b"",
                 f"plovik-update: WINEPREFIX: {os.path.realpath(prefix)} belongs to {owner}, not to "
                 "you: Wine does "
                 f"not use another user's prefix, nor does this program; run it as {owner}\n"),
                (done.returncode, done.stdout, done.stderr.decode()))

    def test_the_remedy_can_be_pasted(self):
        """The prefix in the line is absolute and quoted for the shell, as
        `wineserver -k` needs it."""
        spaced = os.path.join(self.root, "my prefix's")
        os.rename(self.prefix(self.USER_REG), spaced)
        for case, prefix, cwd in [("relative", "my prefix's", self.root),
                                  ("spaced", spaced + "/", None)]:
            with self.subTest(case):
                self.server_roots_made(spaced, os.getuid())
                self.check_layout(spaced, clean_environment(WINEPREFIX=prefix),
                                  f"/tmp/.wine-{os.getuid()}", True, cwd=cwd)

    def test_the_lock_is_held_while_the_files_are_written(self):
        """Caught with its outcome box stuck in a full pipe, the program holds
        the server's lock in each place Wine would look."""
        if WRAPPER:
            self.skipTest("the program's calls are valgrind's under memcheck")
        prefix = self.prefix(self.USER_REG)
        with open(os.path.join(prefix, "wineserver"), "w") as f:
            f.write(f"wine-{self.tag}")
        os.chmod(os.path.join(prefix, "wineserver"), 0o400)
        named = os.path.join(self.tmp, f"wine-{self.tag}")
        roots = [f"/tmp/.wine-{os.getuid()}", named, f"/tmp/wine-{self.tag}"]
        self.server_roots_made(prefix, os.getuid())
        self.made += [named, roots[2]]

        def check_locks(program):
            for root in roots:
                with open(os.path.join(root, server_dir_name(prefix), "lock"), "rb") as f:
                    held = fcntl.fcntl(f, fcntl.F_GETLK,
                                       struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 1, 0))
                kind, _, _, _, pid = struct.unpack("hhqqi", held)
                self.assertEqual((fcntl.F_WRLCK, program.pid), (kind, pid), root)

        code, _, _ = self.run_stuck_in_writing(self.wine_env(prefix), check_locks)
        self.assertEqual(EXIT["done"], code)
        self.assert_targets_updated()


class HostileRuns(Install):
    """Pipes, FIFOs, odd answers, odd exports, relative values and signals: each
    run ends at once in a configuration error, an outcome or No."""

    def test_registry_through_a_pipe_is_read_once(self):
        with open(self.good_reg, "rb") as f:
            export = f.read()
        done, _ = self.run_with_piped_registry(export)
        self.assertEqual((EXIT["done"], "", [CONFIRM, DONE]),
                         (done.returncode, said.own_lines(done.stderr), boxes_of(done)))
        self.assert_targets_updated()

    def test_a_slow_read_says_what_it_reads(self):
        """A registry that takes more than a second to read: one line on
        standard error says so while the program waits, and the run goes on.
        A quick one (a run of less than a second all told): none."""
        with open(self.good_reg, "rb") as f:
            export = f.read()
        for slow in (False, True):
            with self.subTest(slow=slow):
                started = time.monotonic()
                if slow:
                    done, path, said_first = self.run_with_registry_after_notice(export)
                    self.assertTrue(said_first, "no notice while the program waited")
                else:
                    done, read_end = self.run_with_piped_registry(export)
                    path = f"/dev/fd/{read_end}"
                quick = time.monotonic() - started < 1
                notice = f"plovik-update: reading the registry, PLOVIK_REGISTRY: {path}\n"
                lines = said.QUESTION.sub("", done.stderr.decode())
                self.assertEqual((EXIT["done"], [CONFIRM, DONE]),
                                 (done.returncode, boxes_of(done)))
                if slow:
                    self.assertEqual(notice, lines)
                elif quick:
                    self.assertEqual("", lines)
                else:  # a busy machine: the notice may come, and nothing else
                    self.assertIn(lines, ("", notice))

    def run_with_registry_after_notice(self, export):
        """Runs the program with PLOVIK_REGISTRY a FIFO that `export` is
        written into only once the program has said that it is reading (or
        after RUN_SECONDS): a read that takes more than a second however
        busy the machine. (The run, the FIFO's path, whether the notice came
        before the data.)"""
        fifo = os.path.join(self.root, "slow.reg")
        errors = os.path.join(self.root, "stderr")
        os.mkfifo(fifo)
        # A writer from the start: the program's reads wait for the data.
        writer_end = os.open(fifo, os.O_RDWR)
        said_first = []

        def write():
            deadline = time.monotonic() + RUN_SECONDS
            while time.monotonic() < deadline and not said_first:
                time.sleep(0.01)
                with open(errors, "rb") as f:
                    if b": reading the registry" in f.read():
                        said_first.append(True)
            os.write(writer_end, export)
            os.close(writer_end)

        with open(errors, "wb") as stderr:
            writer = threading.Thread(target=write)
            writer.start()
            try:
                done = self.run_program(self.env(PLOVIK_REGISTRY=fifo), stderr=stderr,
                                        waits=RUN_SECONDS)
            finally:
                writer.join()
                os.remove(fifo)
        with open(errors, "rb") as f:
            done.stderr = PREAMBLE.sub(b"", f.read(), count=1)
        os.remove(errors)
        return done, fifo, bool(said_first)

    def test_a_large_export_is_read(self):
        """A whole-HKCU export of a few hundred KiB, the game's key last."""
        filler = [(f"HKEY_CURRENT_USER\\Software\\Filler\\Key{k:05d}",
                   {"Name": f"value {k}", "Path": "C:\\Program Files\\Filler"})
                  for k in range(2500)]
        export = registry.reg_file(filler + [(KEY, test_game.values())])
        self.assertGreater(len(export), 300 << 10)
        path = self.write("large.reg", export)
        done = self.run_program(self.env(PLOVIK_REGISTRY=path))
        self.assertEqual((EXIT["done"], "", [CONFIRM, DONE]),
                         (done.returncode, said.own_lines(done.stderr), boxes_of(done)))
        self.assert_targets_updated()

    def test_export_with_text_outside_code_page_932_elsewhere(self):
        export = registry.reg_file([
            ("HKEY_CURRENT_USER\\Software\\Café", {"Name": "Café", "Ünïcode": "€ ✓ 😀"}),
            (KEY, dict(test_game.values(), Note="Café")),
        ])
        path = self.write("full.reg", export)
        done = self.run_program(self.env(PLOVIK_REGISTRY=path))
        self.assertEqual((EXIT["done"], "", [CONFIRM, DONE]),
                         (done.returncode, said.own_lines(done.stderr), boxes_of(done)))
        self.assert_targets_updated()

    def test_fifo_in_a_targets_place(self):
        """Refused at once, as a file that cannot be opened: the run goes on
        as far as the exe would, then reports the failure."""
        for index, _ in enumerate(ROWS):
            with self.subTest(ROWS[index][0]):
                for target, _ in ROWS:
                    put_old(os.path.join(self.drive_c, target))
                fifo = os.path.join(self.drive_c, ROWS[index][0])
                os.remove(fifo)
                os.mkfifo(fifo)
                done = self.run_program(self.env())
                self.assertEqual((EXIT["write_failed"], [CONFIRM, WRITE_FAILED]),
                                 (done.returncode, boxes_of(done)))
                put_old(fifo)
                written = [data != b"old" for data in self.read_targets()]
                self.assertEqual([i < index for i in range(len(ROWS))], written)

    def test_answers(self):
        yes, no = [CONFIRM, DONE], [CONFIRM]
        cases = [  # (answer, exit code, boxes, times asked again)
            ("y\n", "done", yes, 0),
            (" y\n", "done", yes, 0),
            ("YES\r\n", "done", yes, 0),
            ("はい\n", "done", yes, 0),
            ("yeah\nY\n", "done", yes, 1),
            ("ok\ny\n", "done", yes, 1),  # only the answers listed
            ("cancel\nyes\n", "done", yes, 1),
            ("\n\nyes\n", "done", yes, 2),
            ("n\n", "answered_no", no, 0),
            ("No\n", "answered_no", no, 0),
            ("いいえ\n", "answered_no", no, 0),
            ("", "answered_no", no, 0),
            ("yeah\n", "answered_no", no, 1),
            ("oui\nja\nsi\ny\n", "answered_no", no, 3),
            ("y" * 10_000_000 + "\nn\n", "answered_no", no, 1),
        ]
        for answer, outcome, boxes, asked_again in cases:
            with self.subTest(answer=answer[:20]):
                done = self.run_program(self.env(), answer=answer.encode())
                out = done.stdout.decode("utf-8")
                self.assertEqual((EXIT[outcome], boxes), (done.returncode, boxes_of(done)))
                self.assertEqual(asked_again, said.asked_again(done.stderr))
                self.assertEqual("", said.own_lines(done.stderr))
                taken = "(y/n)? " + ("n" if outcome == "answered_no" else "y") + "\n"
                self.assertEqual(1, out.count(taken))
                self.assertEqual(outcome == "answered_no", out.endswith(NOTHING_CHANGED))

    def test_yes_option_answers_without_input(self):
        for option in ("-y", "--yes"):
            with self.subTest(option):
                done = self.run_program(self.env(), [option, EXE], answer=None,
                                        stdin=subprocess.DEVNULL)
                self.assertEqual((EXIT["done"], [CONFIRM, DONE]),
                                 (done.returncode, boxes_of(done)))
                self.assert_targets_updated()

    def test_relative_values(self):
        """Relative to the current directory on its drive, never above the
        drive's root; from a directory on no drive they lead nowhere."""
        decoy = os.path.join(self.root, "decoy")
        os.makedirs(os.path.join(decoy, "DLL"))
        inside = os.path.join(self.drive_c, test_game.on_drive_c(test_game.LIBRARY))
        cases = [  # (values, working directory, outcome)
            (test_game.values("..\\", "."), inside, "done"),
            (test_game.values("..\\..\\..\\..\\..\\..\\decoy", "."), inside, "write_failed"),
            (test_game.values("..\\..\\..\\..\\..\\..\\Game\\", "DLL"), inside, "write_failed"),
            (test_game.values("decoy\\", "decoy\\DLL"), self.root, "write_failed"),
            (test_game.values("c\\Game\\", "c\\Game\\DLL"), self.root, "write_failed"),
        ]
        for values, cwd, outcome in cases:
            with self.subTest(values=values, cwd=cwd):
                for target, _ in ROWS:
                    put_old(os.path.join(self.drive_c, target))
                path = self.write("relative.reg", registry.reg_file([(KEY, values)]))
                done = self.run_program(self.env(PLOVIK_REGISTRY=path), cwd=cwd)
                self.assertEqual(EXIT[outcome], done.returncode, done.stdout.decode())
                self.assertEqual([], os.listdir(os.path.join(decoy, "DLL")))
                self.assertEqual(["DLL"], os.listdir(decoy))
                if outcome == "done":
                    self.assert_targets_updated()

    def test_signals_mid_run_leave_the_files_whole(self):
        """Each signal whose default action ends the process, sent again and
        again from the moment the first file starts to change: the program
        ends as the signal asks, after the outcome is shown, with the three
        new files and their stamps; never a file cut short. A run that ends
        before the signal lands is tried again."""
        first = os.path.join(self.drive_c, ROWS[0][0])
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                    signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGVTALRM,
                    signal.SIGXCPU, signal.SIGPROF, signal.SIGRTMIN):
            with self.subTest(signal=sig.name):
                for attempt in range(50):
                    for target, _ in ROWS:
                        put_old(os.path.join(self.drive_c, target))
                    process = subprocess.Popen(WRAPPER + [PROGRAM, EXE], env=self.env(),
                                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                               stderr=subprocess.DEVNULL, preexec_fn=no_core,
                                               start_new_session=True)
                    process.stdin.write(b"y\n")
                    process.stdin.close()
                    sent = False
                    deadline = time.monotonic() + RUN_SECONDS
                    while process.poll() is None and time.monotonic() < deadline:
                        if sent or os.stat(first).st_size != len(b"old"):
                            process.send_signal(sig)
                            sent = True
                    out = process.stdout.read().decode("utf-8")
                    process.stdout.close()
                    if process.wait(timeout=RUN_SECONDS) == -sig:
                        break
                self.assertTrue(sent, "no signal reached a run in time")
                self.assertEqual(-sig, process.returncode)
                self.assert_targets_updated()
                self.assertIn(facts.BOXES["done"][0], out)

    def test_a_file_size_limit_fails_the_write(self):
        """Under `ulimit -f` smaller than the first payload, the write fails
        (SIGXFSZ ends nothing): WriteFailed, with the outcome shown."""
        limit = facts.PAYLOADS[0]["size"] // 2

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            no_core()

        done = self.run_program(self.env(), preexec_fn=limited)
        self.assertEqual((EXIT["write_failed"], [CONFIRM, WRITE_FAILED]),
                         (done.returncode, boxes_of(done)))


class Terminal(Install):
    """The question is asked where the person is: on the controlling terminal
    even when standard output goes to a log; the log keeps the boxes and the
    answer taken. Where no answer can be read it is No."""

    def test_the_question_appears_on_the_terminal(self):
        master, slave = pty.openpty()
        terminal = os.ttyname(slave)
        log = os.path.join(self.root, "log")
        with open(log, "wb") as out:
            # A session leader's first terminal opened becomes its controlling one.
            process = subprocess.Popen(
                WRAPPER + [PROGRAM, EXE], env=self.env(), stdin=subprocess.PIPE, stdout=out,
                stderr=subprocess.PIPE, start_new_session=True,
                preexec_fn=lambda: os.close(os.open(terminal, os.O_RDWR)))
        try:
            # The program waits for its answer with the question on the screen.
            shown = read_terminal(master, until=b"[y/n] ")
            process.stdin.write(b"y\n")
            process.stdin.close()
            errors = process.stderr.read()
            process.wait(timeout=RUN_SECONDS)
            shown += read_terminal(master)
        finally:
            process.kill()
            process.wait()
            process.stderr.close()
            os.close(slave)
            os.close(master)
        self.assertEqual(said.for_person(*facts.BOXES["confirm"]) + "[y/n] ",
                         shown.decode("utf-8").replace("\r\n", "\n"))
        self.assertEqual("", said.own_lines(errors))
        self.assertNotIn(b"[y/n] ", errors)
        with open(log, "rb") as f:
            recorded = f.read().decode("utf-8")
        self.assertEqual((EXIT["done"], [CONFIRM, DONE], 1),
                         (process.returncode, boxes_of_text(recorded),
                          recorded.count("[/MessageBox]\n(y/n)? y\n")))
        self.assert_targets_updated()

    def test_standard_descriptors_that_fail(self):
        """Standard input closed or a directory: nothing to read, so No.
        Standard output closed or on a full disk: the record is lost, the
        update goes on. Never a crash, and nothing else said."""
        directory = os.open(self.root, os.O_RDONLY)
        full = os.open("/dev/full", os.O_WRONLY)
        answers = [os.open(self.write(f"answer{n}", "y\n"), os.O_RDONLY) for n in range(2)]
        try:
            cases = [  # (name, options, outcome)
                ("input closed", dict(preexec_fn=lambda: os.close(0)), "answered_no"),
                ("input a directory", dict(stdin=directory), "answered_no"),
                ("output closed",
                 dict(stdin=answers[0], stdout=subprocess.DEVNULL,
                      preexec_fn=lambda: os.close(1)), "done"),
                ("output on a full disk", dict(stdin=answers[1], stdout=full), "done"),
            ]
            for name, options, outcome in cases:
                with self.subTest(name):
                    for target, _ in ROWS:
                        put_old(os.path.join(self.drive_c, target))
                    done = self.run_program(self.env(), answer=None, **options)
                    self.assertEqual((EXIT[outcome], ""),
                                     (done.returncode, said.own_lines(done.stderr)))
                    if outcome == "done":
                        self.assert_targets_updated()
                    else:
                        self.assertEqual([b"old"] * len(ROWS), self.read_targets())
        finally:
            for fd in [directory, full] + answers:
                os.close(fd)


def read_terminal(master, until=None):
    """What the terminal's master side receives: up to `until`, or (None)
    what it holds now."""
    seen = b""
    deadline = time.monotonic() + (RUN_SECONDS if until else 0)
    while until is None or until not in seen:
        ready, _, _ = select.select([master], [], [], max(0, deadline - time.monotonic()))
        if not ready and until is None:
            break
        if not ready:
            raise AssertionError(f"the terminal received only {seen!r}")
        seen += os.read(master, 4096)
    return seen


def boxes_of_text(text):
    return [(c, int(s, 16), t) for c, s, t in BOX.findall(text)]


def no_core():
    """A signal that dumps core leaves no core file behind."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


if __name__ == "__main__":
    # The first failure ends the run: under valgrind the rest would take minutes.
    unittest.main(failfast=True)
