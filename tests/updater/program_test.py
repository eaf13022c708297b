#!/usr/bin/python3
"""The Linux program from end to end: a game install in a scratch directory
mapped as drive C:, the user's registry from a regedit file, the boxes
answered on standard input and read from standard output."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, registry  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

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
        done = subprocess.run([PROGRAM], input=answer.encode(), env=env, capture_output=True,
                              timeout=60)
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


if __name__ == "__main__":
    unittest.main()
