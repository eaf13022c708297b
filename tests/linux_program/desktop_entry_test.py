#!/usr/bin/python3
"""The desktop entry that puts the desktop's front end under the file
manager's "Open With" for the exe: valid, installed by `cmake --install`
with the exe's icon in the icon theme's sizes, and named by xdg-mime as the
program for each of the exe's MIME types in a home that has nothing else.

    desktop_entry_test.py BUILD_DIR EXE_ICON
"""

import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import desktop  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1))
EXE_ICON = os.path.abspath(sys.argv.pop(1))
ENTRY = desktop.ENTRY
EXE_TYPES = desktop.EXE_TYPES
SIZES = desktop.ICON_SIZES

def ico_pixels(path):
    """The RGB rows, top first, of an .ico holding one 24-bit image."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (kind, count) == (1, 1), (kind, count)
    width, height, _, _, _, bits, _, offset = struct.unpack_from("<BBBBHHII", data, 6)
    assert bits == 24, bits
    header = struct.unpack_from("<I", data, offset)[0]
    stride = (width * 3 + 3) & ~3
    rows = []
    for row in range(height):
        start = offset + header + row * stride
        line = data[start:start + width * 3]
        rows.append(b"".join(bytes((line[i + 2], line[i + 1], line[i])) for i in range(0, len(line), 3)))
    return width, height, list(reversed(rows))


def png_pixels(path):
    """Width, height and the RGB rows of a PNG, as netpbm decodes it."""
    pam = subprocess.run(["pngtopam", path], capture_output=True, check=True).stdout
    magic, width, height, maxval, body = pam.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255", (magic, maxval)
    width, height = int(width), int(height)
    return width, height, [body[r * width * 3:(r + 1) * width * 3] for r in range(height)]


class Entry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = scratch_dir("entry")
        top = cls.scratch.name
        cls.prefix = os.path.join(top, "prefix")
        cls.home = os.path.join(top, "home")
        os.mkdir(cls.home)
        env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL, env=env, timeout=600)
        cls.entry = os.path.join(cls.prefix, "share", "applications", ENTRY)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_the_entry_is_valid(self):
        done = subprocess.run(["desktop-file-validate", self.entry], capture_output=True, text=True)
        self.assertEqual((0, "", ""), (done.returncode, done.stdout, done.stderr))

    def test_every_file_is_installed(self):
        for path in desktop.installed_files(self.prefix):
            self.assertTrue(os.path.isfile(path), path)

    def test_it_starts_the_installed_front_end_on_the_file(self):
        with open(self.entry, encoding="utf-8") as f:
            fields = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        program, argument = fields["Exec"].split()
        self.assertEqual("%f", argument)
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", program), os.X_OK), program)
        self.assertEqual(sorted(EXE_TYPES), sorted(filter(None, fields["MimeType"].split(";"))))

    def test_xdg_mime_names_it_for_the_exes_types(self):
        data = os.path.join(self.prefix, "share")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                                        "DESKTOP_SESSION")}
        env.update(HOME=self.home, XDG_DATA_HOME=data, XDG_DATA_DIRS=data,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CONFIG_DIRS=os.path.join(self.home, "etc"))
        for mime_type in EXE_TYPES:
            with self.subTest(mime_type):
                done = subprocess.run(["xdg-mime", "query", "default", mime_type],
                                      capture_output=True, text=True, env=env, timeout=60)
                self.assertEqual((0, ENTRY), (done.returncode, done.stdout.strip()), done.stderr)

    def test_the_icon_is_the_exes_in_every_size(self):
        icon_name = None
        with open(self.entry, encoding="utf-8") as f:
            for line in f:
                if line.startswith("Icon="):
                    icon_name = line.strip().split("=", 1)[1]
        themed = os.path.join(self.prefix, "share", "icons", "hicolor")
        for size in SIZES:
            with self.subTest(size):
                width, height, _ = png_pixels(os.path.join(themed, f"{size}x{size}", "apps",
                                                           icon_name + ".png"))
                self.assertEqual((size, size), (width, height))
        self.assertEqual(ico_pixels(EXE_ICON),
                         png_pixels(os.path.join(themed, "32x32", "apps", icon_name + ".png")))


if __name__ == "__main__":
    unittest.main()
