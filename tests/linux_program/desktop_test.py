#!/usr/bin/python3
"""The desktop's front end as a player meets it: started on the exe in a
home of the test's own, its windows on a private X display (Xvfb), every
answer typed on the keyboard (xdotool), the game's files checked after.
A picture of each window is saved.

    desktop_test.py PICTURES CLI DESKTOP EXE

PICTURES: the directory for the windows' pictures (PNG); CLI: plovik-update,
which must load no GTK; DESKTOP: plovik-update-desktop.
"""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, registry, resources, xvfb  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.wine_server import WineServerDirectory  # noqa: E402

PICTURES = os.path.abspath(sys.argv.pop(1))
CLI = os.path.abspath(sys.argv.pop(1))
DESKTOP = os.path.abspath(sys.argv.pop(1))
EXE = os.path.abspath(sys.argv.pop(1))
CARRIED = resources.by_type_and_name(resources.of_file(EXE))
EXIT = facts.LINUX_EXIT_CODES
NAME = os.path.basename(DESKTOP)
# The program's own windows are titled so; the exe's boxes by its caption.
OWN_TITLE = "PlovikUpdate"
FILE_CHOOSER_TITLE = "Choose the Wine Prefix That Holds the Game"
# Only a hung run or a window that never comes takes this long.
SECONDS = 120
# The Wine guard waits this long for a lingering server (README).
SERVER_WAIT = 8
BOX = re.compile(r"\[MessageBox\] caption=(.*?) style=0x([0-9a-fA-F]+)\n(.*?)\n\[/MessageBox\]\n",
                 re.S)


def box(name):
    """A box of the fixture as (caption, style, text)."""
    text, style = facts.BOXES[name]
    return (facts.CAPTION, style, text)


def user_reg(game_dir):
    """A user.reg as Wine writes one, with the game's key when game_dir is
    given."""
    lines = ["WINE REGISTRY Version 2", "", "#arch=win64", ""]
    if game_dir is not None:
        escaped = registry.user_reg_text
        lines += [f"[{registry.GAME_KEY_IN_USER_REG}] 1700000000",
                  f'@="{escaped(game_dir)}"', f'"DLL"="{escaped(game_dir + "DLL")}"', ""]
    return "\n".join(lines) + "\n"


class Desktop(unittest.TestCase):
    """Each test: a fresh home; the program started on the one display."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(PICTURES, exist_ok=True)
        cls.display_context = xvfb.display()
        cls.display = cls.display_context.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.display_context.__exit__(None, None, None)

    def setUp(self):
        self.scratch = scratch_dir("desktop")
        self.top = os.path.realpath(self.scratch.name)
        self.home = os.path.join(self.top, "home")
        os.mkdir(self.home)
        self.seen = set()  # windows met so far
        self.process = None

    def tearDown(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.scratch.cleanup()

    def path(self, relative):
        return os.path.join(self.home, relative)

    def write(self, relative, text):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def prefix(self, path, game=True, dll_dir=True):
        """A Wine prefix at path (under the home when relative) holding the
        game's old files in C:\\Game\\; its key in user.reg when game."""
        path = self.path(path)
        game_dir = os.path.join(path, "drive_c", "Game")
        os.makedirs(os.path.join(game_dir, "DLL") if dll_dir else game_dir)
        os.makedirs(os.path.join(path, "dosdevices"))
        os.symlink("../drive_c", os.path.join(path, "dosdevices", "c:"))
        for target in self.targets(path):
            if os.path.isdir(os.path.dirname(target)):
                with open(target, "wb") as f:
                    f.write(b"old")
        with open(os.path.join(path, "user.reg"), "w") as f:
            f.write(user_reg("C:\\Game\\" if game else None))
        return path

    def targets(self, prefix):
        return [os.path.join(prefix, "drive_c", "Game", "DLL" if row["value"] else "", row["file"])
                for row in facts.PAYLOADS]

    def written(self, prefix):
        """For each target of the prefix: whether it holds what the exe carries."""
        states = []
        for target, row in zip(self.targets(prefix), facts.PAYLOADS):
            try:
                with open(target, "rb") as f:
                    states.append(f.read() == CARRIED[(row["type"], row["id"])])
            except FileNotFoundError:
                states.append(False)
        return states

    def env(self, **variables):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("PLOVIK_", "XDG_", "GTK_")) and k != "WINEPREFIX"}
        # No accessibility bus nor settings daemon here: GTK would warn.
        env.update(HOME=self.home, TZ="Asia/Tokyo", DISPLAY=self.display, NO_AT_BRIDGE="1",
                   GSETTINGS_BACKEND="memory", LANG="C.UTF-8", **variables)
        return env

    def start(self, exe=EXE, **variables):
        # A new client may be given the window ids an ended one had.
        self.seen = set()
        self.process = subprocess.Popen([DESKTOP, exe], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=self.env(**variables))

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=SECONDS,
                              env=dict(os.environ, DISPLAY=self.display))

    def window(self, title, picture=None):
        """Waits for a window of the program not met before, titled
        `title`; gives it the keyboard and saves its picture."""
        deadline = time.monotonic() + SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                self.fail(f"the program ended before showing {title}: {self.finish()}")
            found = self.xdotool("search", "--onlyvisible", "--class", NAME).stdout.split()
            for window in found:
                if window in self.seen:
                    continue
                name = self.xdotool("getwindowname", window).stdout.rstrip("\n")
                if name == title:
                    self.seen.add(window)
                    time.sleep(0.5)  # drawn
                    self.xdotool("windowfocus", "--sync", window)
                    if picture:
                        # No row lit by a pointer that happens to be there.
                        self.xdotool("mousemove", "0", "0")
                        time.sleep(0.2)
                        self.picture(window, picture)
                    return window
            time.sleep(0.2)
        self.fail(f"no window {title!r}")

    def picture(self, window, name):
        xwd = subprocess.run(["xwd", "-silent", "-id", window, "-display", self.display],
                             capture_output=True, check=True, timeout=SECONDS).stdout
        pnm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, check=True).stdout
        with open(os.path.join(PICTURES, name), "wb") as f:
            f.write(subprocess.run(["pnmtopng", "-compression", "9"], input=pnm,
                                   capture_output=True, check=True).stdout)

    def keys(self, *keys):
        done = self.xdotool("key", "--clearmodifiers", "--delay", "100", *keys)
        self.assertEqual(0, done.returncode, done.stderr)

    def type(self, text):
        done = self.xdotool("type", "--delay", "20", text)
        self.assertEqual(0, done.returncode, done.stderr)

    def finish(self, waits=0):
        out, err = self.process.communicate(timeout=SECONDS + waits)
        return self.process.returncode, BOX.findall(out.decode()), out.decode(), err.decode()

    def asked(self, out, answer):
        """The record holds the question and then its answer."""
        self.assertIn("[/MessageBox]\n(y/n)? " + answer + "\n", out)


def boxes(found):
    return [(caption, int(style, 16), text) for caption, style, text in found]


class Question(Desktop):
    def test_one_prefix_found_yes_from_the_keyboard(self):
        """Lutris's prefix found from its record: the question, はい by Enter,
        the outcome box, its OK by Enter; the files get the exe's bytes."""
        pfx = self.prefix("Games/plovik")
        other = self.prefix(".wine", game=False)
        self.write(".config/lutris/games/plovik-1700000000.yml", f"game:\n  prefix: {pfx}\n")
        downloaded = self.path("Downloads/PlovikUpdate.exe")
        os.makedirs(os.path.dirname(downloaded))
        shutil.copy(EXE, downloaded)
        self.start(exe=downloaded)
        self.window(facts.CAPTION, "desktop-question.png")
        self.keys("Return")
        self.window(facts.CAPTION, "desktop-done.png")
        self.assertEqual([True] * 3, self.written(pfx))  # shown after the run
        self.keys("Return")
        code, shown, out, err = self.finish()
        self.assertEqual((EXIT["done"], [box("confirm"), box("done")]), (code, boxes(shown)), err)
        self.asked(out, "y")
        self.assertEqual([True] * 3, self.written(pfx))
        self.assertEqual([False] * 3, self.written(other))

    def test_no_by_its_letter_writes_nothing(self):
        pfx = self.prefix(".wine")
        self.start()
        self.window(facts.CAPTION)
        self.keys("alt+n")
        code, shown, out, err = self.finish()
        self.assertEqual((EXIT["answered_no"], [box("confirm")]), (code, boxes(shown)), err)
        self.asked(out, "n")
        self.assertEqual([False] * 3, self.written(pfx))

    def test_a_failure_shows_the_terminals_line(self):
        """No DLL directory: the script file is written, the libraries are
        not; the exe's box for it, and the failure line on standard error
        (the window's second text)."""
        pfx = self.prefix(".wine", dll_dir=False)
        self.start()
        self.window(facts.CAPTION)
        self.keys("alt+y")
        self.window(facts.CAPTION, "desktop-failed.png")
        self.keys("Return")
        code, shown, out, err = self.finish()
        self.assertEqual((EXIT["write_failed"], [box("confirm"), box("write_failed")]),
                         (code, boxes(shown)), err)
        dll = os.path.join(pfx, "dosdevices", "c:", "Game", "DLL")
        self.assertRegex(err, f"^{NAME}: cannot write C:\\\\Game\\\\DLL\\\\.* \\({re.escape(dll)}/")
        self.assertEqual([True, False, False], self.written(pfx))


class Prefixes(Desktop):
    def test_several_the_player_chooses(self):
        """~/.wine and a bottle hold the game: a list, the player's choice
        (Tab to the list, Down to the second, Enter) is updated, the other
        not; Escape chooses none."""
        wine = self.prefix(".wine")
        bottle = self.prefix(".local/share/bottles/bottles/Plovik")
        self.write(".config/lutris/games/broken-1.yml", "game:\n  prefix: [unclosed\n")
        self.start()
        self.window(OWN_TITLE)
        self.keys("Escape")
        code, shown, out, err = self.finish()
        self.assertEqual((EXIT["several_prefixes"], []), (code, shown), err)
        broken = self.path(".config/lutris/games/broken-1.yml")
        self.assertRegex(err, f"^{NAME}: {re.escape(broken)}: .*; skipped\n")
        self.start()
        self.window(OWN_TITLE, "desktop-several.png")
        self.keys("Tab", "Down", "Return")
        self.window(facts.CAPTION)
        self.keys("Return")
        self.window(facts.CAPTION)
        self.keys("Return")
        code, shown, out, err = self.finish()
        self.assertEqual((EXIT["done"], [box("confirm"), box("done")]), (code, boxes(shown)), err)
        self.assertEqual(([False] * 3, [True] * 3), (self.written(wine), self.written(bottle)))

    def test_none_found_a_prefix_chosen_by_hand(self):
        """The game in a prefix no launcher records: the exe's not-installed
        box, then a folder chosen by typing its path."""
        pfx = self.prefix(os.path.join(self.top, "elsewhere", "pfx"))
        self.prefix(".wine", game=False)
        self.start()
        self.window(facts.CAPTION, "desktop-not-found.png")
        self.keys("Return")
        self.window(FILE_CHOOSER_TITLE)
        # The path typed; Delete drops what the entry offers to complete it.
        self.keys("ctrl+l")
        self.type(pfx)
        time.sleep(1)
        self.keys("Delete", "Return")
        self.window(facts.CAPTION)
        self.keys("Return")
        self.window(facts.CAPTION)
        self.keys("Return")
        code, shown, out, err = self.finish()
        self.assertIn(f"{NAME}: no Wine prefix holds the game: looked in {self.home}/.wine", err)
        self.assertEqual((EXIT["done"], [box("confirm"), box("done")]), (code, boxes(shown)), err)
        self.assertEqual([True] * 3, self.written(pfx))

    def test_none_found_closed(self):
        self.prefix(".wine", game=False)
        self.start()
        self.window(facts.CAPTION)
        self.keys("Escape")
        code, shown, out, err = self.finish()
        self.assertEqual((EXIT["not_installed"], []), (code, shown), err)


class Refusals(Desktop):
    def test_wine_running_then_looked_again(self):
        """A Wine server holds the prefix: what to close, nothing asked or
        written; once it ends, Look Again goes on to the question."""
        pfx = self.prefix(".wine")
        server = WineServerDirectory(pfx, f"/tmp/.wine-{os.getuid()}")
        try:
            server.hold(300)
            self.start()
            self.window(OWN_TITLE, "desktop-wine-running.png")
            self.keys("Return")  # looks again while it still runs
            time.sleep(SERVER_WAIT + 2)
            self.window(OWN_TITLE)
            self.assertEqual([False] * 3, self.written(pfx))
            server.stop()
            self.keys("Return")
            self.window(facts.CAPTION)
        finally:
            server.close()
        self.keys("Return")
        self.window(facts.CAPTION)
        self.keys("Return")
        code, shown, out, err = self.finish()
        self.assertIn(f"{NAME}: Wine is running in {pfx}", err)
        self.assertEqual((EXIT["done"], [box("confirm"), box("done")]), (code, boxes(shown)), err)
        self.assertEqual([True] * 3, self.written(pfx))

    def test_wine_started_while_asking_stops_the_writes(self):
        """Wine starts in the prefix while the question waits: はい writes
        nothing; the exe's box for it, with the Wine line under it."""
        pfx = self.prefix(".wine")
        server = WineServerDirectory(pfx, f"/tmp/.wine-{os.getuid()}")
        try:
            self.start()
            self.window(facts.CAPTION)
            server.hold(300)
            self.keys("Return")
            self.window(facts.CAPTION)
            self.keys("Return")
            code, shown, out, err = self.finish()
        finally:
            server.close()
        self.assertEqual((EXIT["wine_running"], [box("confirm"), box("write_failed")]),
                         (code, boxes(shown)), err)
        self.assertIn(f"{NAME}: Wine is running in {pfx}", err)
        self.assertEqual([False] * 3, self.written(pfx))

    def test_wine_running_cancelled(self):
        pfx = self.prefix(".wine")
        server = WineServerDirectory(pfx, f"/tmp/.wine-{os.getuid()}")
        try:
            server.hold(300)
            self.start()
            self.window(OWN_TITLE)
            self.keys("Escape")
            code, shown, out, err = self.finish()
        finally:
            server.close()
        self.assertEqual((EXIT["wine_running"], []), (code, shown), err)
        self.assertEqual([False] * 3, self.written(pfx))

    def test_a_broken_exe_is_refused_asking_nothing(self):
        pfx = self.prefix(".wine")
        broken = os.path.join(self.top, "PlovikUpdate.exe")
        with open(EXE, "rb") as f, open(broken, "wb") as out:
            out.write(f.read(4096))
        self.start(exe=broken)
        self.window(facts.CAPTION, "desktop-broken-exe.png")
        self.keys("Return")
        code, shown, out, err = self.finish()
        self.assertEqual((EXIT["package_broken"], [], ""), (code, shown, out))
        self.assertTrue(err.startswith(f"{NAME}: {broken}: "), err)
        self.assertEqual([False] * 3, self.written(pfx))


class Without(unittest.TestCase):
    def test_no_display(self):
        """Without a display nothing is shown or asked: one line saying to
        use the terminal's program."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        done = subprocess.run([DESKTOP, EXE], capture_output=True, env=env, timeout=SECONDS)
        self.assertEqual((EXIT["setup"], b""), (done.returncode, done.stdout))
        self.assertIn(b"in a terminal, run plovik-update", done.stderr)

    def test_the_terminals_program_loads_no_gtk(self):
        for program, gtk in ((CLI, False), (DESKTOP, True)):
            needed = subprocess.run(["readelf", "-d", program], capture_output=True, text=True,
                                    check=True).stdout
            self.assertEqual(gtk, "libgtk-3" in needed, program)


if __name__ == "__main__":
    unittest.main()
