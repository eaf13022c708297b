#!/usr/bin/python3
"""plovik-update(1) renders without a warning, and its exit codes are the
release's.

    manual_test.py PAGE

PAGE is the manual page as the build configures it (troff source).
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts  # noqa: E402

PAGE = sys.argv.pop(1)


class Manual(unittest.TestCase):
    def render(self, width):
        env = dict(os.environ, MANWIDTH=str(width), LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
        return subprocess.run(["man", "--warnings", "-l", PAGE], capture_output=True, env=env,
                              timeout=60, check=True)

    def test_renders_without_a_warning(self):
        for width in (80, 60):
            with self.subTest(width=width):
                done = self.render(width)
                self.assertEqual("", done.stderr.decode(), "man's warnings")
                self.assertIn("PLOVIK-UPDATE(1)", done.stdout.decode())

    def test_exit_codes_are_the_releases(self):
        text = self.render(80).stdout.decode()
        section = re.search(r"\nEXIT STATUS\n(.*?)\n(?=[A-Z])", text, re.S).group(1)
        codes = sorted(int(code) for code in re.findall(r"^ +(\d+) *\n?", section, re.M))
        self.assertEqual(sorted(facts.LINUX_EXIT_CODES.values()), codes)

    def test_names_every_option(self):
        text = self.render(80).stdout.decode()
        for option in ("--yes", "--prefix", "--list", "--help", "--version", "WINEPREFIX", "HOME"):
            self.assertIn(option, text)


if __name__ == "__main__":
    unittest.main()
