#!/usr/bin/python3
"""The Linux program from end to end: a game install in a scratch directory
mapped as drive C:, the user's registry from a regedit file, the boxes
answered on standard input and read from standard output."""

import calendar
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

# --memcheck: every run under valgrind, which fails it (exit 99) on any
# memory error and on any byte definitely or indirectly lost.
MEMCHECK = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect"]
WRAPPER = MEMCHECK if sys.argv[1] == "--memcheck" and sys.argv.pop(1) else []
PROGRAM = sys.argv.pop(1)
PAYLOADS = sys.argv.pop(1)

CAPTION = "ＰＬＯＶＩＫアイランド"
CONFIRM = ("修正ファイル ver1.01 に更新します。\n(既にゲーム本体がインストールされている必要があります)"
           "\n\nよろしいですか？\n")
DONE = "更新は完了しました。"
NOT_INSTALLED = "ゲーム本体がインストールされていません。\n\nゲーム本体のインストール後に実行してください。"

# Row: target under the scratch directory, payload file, stamp in Japan time.
ROWS = [
    ("Game/PLOVIK.vqs", "PLOVIK.vqs", (2005, 12, 21, 17, 51, 6)),
    ("Game/DLL/Brisel2.dll", "Brisel2.dll", (2005, 12, 13, 10, 29, 45)),
    ("Game/DLL/Ostrel14.dll", "Ostrel14.dll", (2005, 12, 9, 14, 28, 26)),
]
BOX = re.compile(r"\[MessageBox\] caption=(.*?) style=0x([0-9a-fA-F]+)\n(.*?)\n\[/MessageBox\]", re.S)


def japan_time_to_utc(stamp):
    return calendar.timegm(stamp) - 9 * 3600


class LinuxProgram(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="plovik-program-")
        self.root = self.scratch.name
        os.makedirs(os.path.join(self.root, "Game/DLL"))
        for target, _, _ in ROWS:
            with open(os.path.join(self.root, target), "wb") as f:
                f.write(b"old")

    def tearDown(self):
        self.scratch.cleanup()

    def run_program(self, registry, answer):
        path = os.path.join(self.root, "user.reg")
        with open(path, "w", encoding="utf-8") as f:
            f.write("REGEDIT4\n\n" + registry)
        env = dict(os.environ, TZ="Asia/Tokyo", PLOVIK_DRIVE_C=self.root, PLOVIK_REGISTRY=path)
        done = subprocess.run(WRAPPER + [PROGRAM], input=answer.encode(), env=env,
                              capture_output=True, timeout=300)
        self.assertNotIn("==", done.stderr.decode("utf-8", "replace"), "valgrind's report")
        boxes = [(c, int(s, 16), t) for c, s, t in BOX.findall(done.stdout.decode("utf-8"))]
        return done.returncode, boxes

    def test_updates_the_install(self):
        code, boxes = self.run_program(
            "[HKEY_CURRENT_USER\\Software\\Trevalune\\PLOVIKアイランド]\n"
            '@="C:\\\\Game\\\\"\n"DLL"="C:\\\\Game\\\\DLL"\n', "y\n")
        self.assertEqual(0, code)
        self.assertEqual([(CAPTION, 0x44, CONFIRM), (CAPTION, 0x40, DONE)], boxes)
        for target, payload, stamp in ROWS:
            with open(os.path.join(PAYLOADS, payload), "rb") as f:
                expected = f.read()
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(expected, f.read(), target)
            self.assertEqual(japan_time_to_utc(stamp),
                             int(os.stat(os.path.join(self.root, target)).st_mtime), target)

    def test_no_and_missing_key(self):
        code, boxes = self.run_program("", "n\n")
        self.assertEqual((0, [(CAPTION, 0x44, CONFIRM)]), (code, boxes))
        code, boxes = self.run_program("", "y\n")
        self.assertEqual((0, [(CAPTION, 0x44, CONFIRM), (CAPTION, 0x10, NOT_INSTALLED)]),
                         (code, boxes))
        for target, _, _ in ROWS:
            with open(os.path.join(self.root, target), "rb") as f:
                self.assertEqual(b"old", f.read())


if __name__ == "__main__":
    unittest.main()
