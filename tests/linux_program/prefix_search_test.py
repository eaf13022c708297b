#!/usr/bin/python3
"""The Linux program finding the game's Wine prefix by itself: each
launcher's layout made in a home of the test's own (HOME a scratch
directory), prefixes with and without the game, records well and badly
formed, places the user cannot read (the program then run as a user id of
no one's, through setpriv, when the test runs as root), and names of any
bytes.

    prefix_search_test.py [--memcheck] PROGRAM EXE

--memcheck runs the program under valgrind, which fails a run (exit 99) on
any memory error and on any byte definitely or indirectly lost.
"""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, registry, resources, test_game  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.wine_server import WineServerDirectory  # noqa: E402

MEMCHECK = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect"]
WRAPPER = MEMCHECK if sys.argv[1] == "--memcheck" and sys.argv.pop(1) else []
PROGRAM = os.path.abspath(sys.argv.pop(1))
EXE = os.path.abspath(sys.argv.pop(1))
CARRIED = resources.by_type_and_name(resources.of_file(EXE))
EXIT = facts.LINUX_EXIT_CODES
# How long one run may take: well under a second natively, a few seconds
# under valgrind, many times that on a busy machine. Only a run that has
# hung takes longer.
RUN_SECONDS = 300 if WRAPPER else 120
# The server check waits this long for a lingering server (README).
SERVER_WAIT = 8
# The game's directory as its key names it, which --list shows.
GAME_VALUE = test_game.values()[""]


def user_reg(game=False):
    """A user.reg as Wine writes one, with the game's key when game is true
    (a string: the game's directory its values name instead of the test
    game's); other keys around it either way."""
    lines = ["WINE REGISTRY Version 2", ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000",
             "", "#arch=win64", "", "[Control Panel\\\\Desktop] 1700000000",
             '"Wallpaper"=""', ""]
    if game:
        named = test_game.values()
        if isinstance(game, str):
            named = {name: game + ("DLL" if name else "") for name in named}
        key, *values = registry.user_reg_key(facts.KEY, named)
        lines += [key, "#time=1da2c1e2f3a4b5c", *values, ""]
    lines += ["[Software\\\\Wine] 1700000000", '"Version"="win10"', ""]
    return "\n".join(lines) + "\n"


def unescape(field):
    """A field of --list's as the manual page says it escapes bytes: \\t,
    \\n, \\\\ and \\xHH; as text when it is UTF-8."""
    raw = re.sub(rb"\\(t|n|\\|x[0-9a-f]{2})",
                 lambda m: {b"t": b"\t", b"n": b"\n", b"\\": b"\\"}.get(m.group(1)) or
                 bytes([int(m.group(1)[1:], 16)]), field)
    return os.fsdecode(raw)


class Home(unittest.TestCase):
    maxDiff = None
    """A home of the test's own; the environment names nothing but it."""

    def setUp(self):
        self.scratch = scratch_dir("find")
        self.top = os.path.realpath(self.scratch.name)
        self.home = os.path.join(self.top, "home")
        os.mkdir(self.home)

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, relative):
        return os.path.join(self.home, relative)

    def write(self, relative, text):
        path = self.path(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def prefix(self, path, game=True):
        """A Wine prefix at path (under the home when relative): drive C:
        with the game's old files, and a user.reg with the game's key when
        game is true. Returns its absolute path."""
        path = self.path(path)
        test_game.lay_down(os.path.join(path, "drive_c"))
        os.makedirs(os.path.join(path, "dosdevices"))
        os.symlink("../drive_c", os.path.join(path, "dosdevices", "c:"))
        with open(os.path.join(path, "user.reg"), "w") as f:
            f.write(user_reg(game))
        return path

    def env(self, **variables):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("PLOVIK_", "XDG_")) and k != "WINEPREFIX"}
        env.update(HOME=self.home, TZ="Asia/Tokyo", **variables)
        return env

    def run_program(self, *args, env=None, answer=b"", waits=0, user=None):
        """Runs the program to its end; as the user id `user` when given."""
        become = [] if user is None else ["setpriv", f"--reuid={user}", f"--regid={user}",
                                          "--clear-groups"]
        return subprocess.run(become + WRAPPER + [PROGRAM, *args], input=answer,
                              capture_output=True, env=env or self.env(),
                              timeout=RUN_SECONDS + waits)

    def listed(self, done):
        """--list's lines as (path, launcher, directory), their escapes read
        back."""
        return sorted(tuple(unescape(field) for field in line.split(b"\t"))
                      for line in done.stdout.split(b"\n")[:-1])

    def updated(self, prefix):
        """Whether the prefix's game files hold what the exe carries."""
        drive_c = os.path.join(prefix, "drive_c")
        states = []
        for row, name in zip(facts.PAYLOADS, test_game.files()):
            with open(os.path.join(drive_c, name), "rb") as f:
                states.append(f.read() == CARRIED[(row["type"], row["id"])])
        self.assertEqual(len(set(states)), 1, prefix)  # all three or none
        return states[0]


class EveryLauncher(Home):
    """Each launcher's places, each holding a prefix with the game and one
    without it."""

    def make_layout(self):
        other_library = os.path.join(self.top, "library2")
        elsewhere = os.path.join(self.top, "elsewhere")
        found = []  # (path, launcher)

        def with_and_without(launcher, with_game, without_game):
            found.append((self.prefix(with_game), launcher))
            self.prefix(without_game, game=False)

        # Wine's default prefix holds the game.
        found.append((self.prefix(".wine"), "Wine"))
        # Lutris: a prefix its configuration names, its default ~/Games/<slug>
        # (older versions' directory), and a game without the key.
        self.write(".config/lutris/games/plovik-island-1700000000.yml",
                   f"game:\n  exe: x.exe\n  prefix: {self.path('lutris/plovik')}\n"
                   "wine:\n  version: lutris-7.2\n")
        found.append((self.path("lutris/plovik"), "Lutris"))
        self.prefix("lutris/plovik")
        self.write(".local/share/lutris/games/other-game-1700000001.yml", "game:\n  exe: y.exe\n")
        found.append((self.prefix("Games/other-game"), "Lutris"))
        self.write(".config/lutris/games/home-relative-1700000002.yml",
                   "game:\n  prefix: ~/lutris/home-relative\n")
        self.prefix("lutris/home-relative", game=False)
        self.write(".var/app/net.lutris.Lutris/data/lutris/games/flatpak-1700000004.yml",
                   f"game:\n  prefix: {self.path('lutris/flatpak')}\n")
        found.append((self.prefix("lutris/flatpak"), "Lutris"))
        # A game Lutris runs in Wine's default prefix: that prefix counts once.
        self.write(".config/lutris/games/in-default-1700000003.yml", "game:\n  prefix: ~/.wine\n")
        # Bottles: native, Flatpak, and a custom path its data.yml names.
        with_and_without("Bottles", ".local/share/bottles/bottles/Plovik",
                         ".local/share/bottles/bottles/Other")
        with_and_without("Bottles", ".var/app/com.usebottles.bottles/data/bottles/bottles/Plovik",
                         ".var/app/com.usebottles.bottles/data/bottles/bottles/Other")
        self.write(".local/share/bottles/data.yml", f"custom_bottles_path: {elsewhere}/bottles\n")
        with_and_without("Bottles", f"{elsewhere}/bottles/Custom", f"{elsewhere}/bottles/Other")
        # Steam: its own library and one on another path, ~/.steam/steam a
        # link to it as Steam makes it (one library, listed once), and the
        # Flatpak's.
        steam = ".local/share/Steam"
        with_and_without("Steam", f"{steam}/steamapps/compatdata/1001/pfx",
                         f"{steam}/steamapps/compatdata/1002/pfx")
        with_and_without("Steam", f"{other_library}/steamapps/compatdata/2001/pfx",
                         f"{other_library}/steamapps/compatdata/2002/pfx")
        self.write(f"{steam}/steamapps/libraryfolders.vdf",
                   '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n'
                   '\t\t"path"\t\t"%s"\n\t\t"apps"\n\t\t{\n\t\t\t"2001"\t\t"123"\n\t\t}\n\t}\n}\n'
                   % (self.path(steam), other_library))
        os.makedirs(self.path(".steam"))
        os.symlink(self.path(steam), self.path(".steam/steam"))
        with_and_without("Steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/"
                         "compatdata/3001/pfx", ".var/app/com.valvesoftware.Steam/.local/share/"
                         "Steam/steamapps/compatdata/3002/pfx")
        # Heroic: its prefixes directory and a prefix a game's configuration
        # names elsewhere.
        with_and_without("Heroic", "Games/Heroic/Prefixes/default/Plovik",
                         "Games/Heroic/Prefixes/default/Other")
        self.write(".config/heroic/GamesConfig/abc123.json",
                   '{"abc123": {"winePrefix": "%s/heroic/Plovik", "wineVersion": {}}, '
                   '"version": "v0"}' % elsewhere)
        found.append((self.prefix(f"{elsewhere}/heroic/Plovik"), "Heroic"))
        # PlayOnLinux, with a prefix that is a symbolic link, and CrossOver.
        with_and_without("PlayOnLinux", ".PlayOnLinux/wineprefix/Plovik",
                         ".PlayOnLinux/wineprefix/Other")
        linked = self.prefix(f"{elsewhere}/pol-target")
        os.symlink(linked, self.path(".PlayOnLinux/wineprefix/Linked"))
        found.append((self.path(".PlayOnLinux/wineprefix/Linked"), "PlayOnLinux"))
        with_and_without("CrossOver", ".cxoffice/Plovik", ".cxoffice/Other")
        return sorted((path, launcher, GAME_VALUE) for path, launcher in found)

    def test_list_names_exactly_the_prefixes_that_hold_the_game(self):
        expected = self.make_layout()
        done = self.run_program("--list")
        self.assertEqual((EXIT["done"], b""), (done.returncode, done.stderr), done)
        self.assertEqual(expected, self.listed(done))
        # Found, never guessed between: nothing asked, nothing written.
        done = self.run_program("-y", EXE)
        self.assertEqual(EXIT["several_prefixes"], done.returncode, done)
        self.assertEqual(b"", done.stdout)
        lines = done.stderr.decode().splitlines()
        self.assertIn(f"the game is in {len(expected)} Wine prefixes", lines[0])
        self.assertEqual(expected, sorted(tuple(unescape(field.encode()) for field in
                                                line.strip().split("\t")) for line in lines[1:]))
        self.assertFalse(any(self.updated(path) for path, _, _ in expected))

    def test_records_that_cannot_be_read_are_skipped_and_said(self):
        good = self.prefix(".wine")
        records = [
            self.write(".config/lutris/games/broken-1.yml", "game:\n  prefix: [unclosed\n"),
            self.write(".config/heroic/GamesConfig/broken.json", '{"x": {"winePrefix": "/a"'),
            self.write(".local/share/Steam/steamapps/libraryfolders.vdf",
                       '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"/x\n'),
            self.write(".local/share/bottles/data.yml", "custom_bottles_path: [\n"),
            self.write(".config/lutris/games/gone-2.yml", f"game:\n  prefix: {self.top}/gone\n"),
            # Nested past any launcher's record: refused at once, never a hang.
            self.write(".config/lutris/games/deep-3.yml", "game: " + "[" * 1000000 + "\n"),
        ]
        done = self.run_program("--list")
        self.assertEqual(EXIT["done"], done.returncode, done)
        self.assertEqual([(good, "Wine", GAME_VALUE)], self.listed(done))
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(records), len(lines), lines)
        for record, line in zip(sorted(records), sorted(lines)):
            self.assertTrue(line.startswith(f"plovik-update: {record}: "), line)
            self.assertTrue(line.endswith("; skipped"), line)
        self.assertIn(f"plovik-update: {records[-1]}: line 1: nested deeper than 64 levels; "
                      "skipped", lines)

    def test_each_steam_library_is_read_once_and_said_once(self):
        """libraryfolders.vdf listing one library, a missing one and a
        relative one 2,250 times each."""
        steam = self.path(".local/share/Steam")
        library = os.path.join(self.top, "library")
        prefix = self.prefix(f"{library}/steamapps/compatdata/7/pfx")
        entries = "".join(f'\t"{3 * n + i}"\n\t{{\n\t\t"path"\t\t"{path}"\n\t}}\n'
                          for n in range(2250)
                          for i, path in enumerate([library, f"{self.top}/gone", "relative/lib"]))
        record = self.write(".local/share/Steam/steamapps/libraryfolders.vdf",
                            '"libraryfolders"\n{\n' + entries + "}\n")
        os.makedirs(os.path.join(steam, "steamapps", "compatdata"), exist_ok=True)
        done = self.run_program("--list")
        self.assertEqual((EXIT["done"], [(prefix, "Steam", "C:\\Game\\")]),
                         (done.returncode, self.listed(done)), done)
        self.assertEqual(
            sorted([f"plovik-update: {record}: names the library {self.top}/gone, which is no "
                    "directory; skipped",
                    f'plovik-update: {record}: names the library "relative/lib", which is no '
                    "absolute path; skipped"]),
            sorted(done.stderr.decode().splitlines()))


class HowManyFound(Home):
    def test_one_found_is_updated_without_any_variable(self):
        other = self.prefix(".cxoffice/Other", game=False)
        prefix = self.prefix(".local/share/bottles/bottles/Plovik")
        done = self.run_program("-y", EXE)
        self.assertEqual(EXIT["done"], done.returncode, done)
        self.assertIn(f"Found the game in the Wine prefix {prefix} (Bottles), its directory "
                      f"{GAME_VALUE}\n", done.stderr.decode())
        self.assertTrue(self.updated(prefix))
        self.assertFalse(self.updated(other))

    def test_several_are_picked_by_option_or_variable(self):
        first = self.prefix(".wine")
        second = self.prefix(".PlayOnLinux/wineprefix/Plovik")
        done = self.run_program("-y", EXE)
        self.assertEqual(EXIT["several_prefixes"], done.returncode, done)
        self.assertFalse(self.updated(first) or self.updated(second))
        done = self.run_program("--prefix", second, "-y", EXE)
        self.assertEqual((EXIT["done"], True, False),
                         (done.returncode, self.updated(second), self.updated(first)), done)
        done = self.run_program("-y", EXE, env=self.env(WINEPREFIX=first))
        self.assertEqual((EXIT["done"], True), (done.returncode, self.updated(first)), done)

    def test_none_found(self):
        self.prefix(".wine", game=False)
        self.prefix("Games/Heroic/Prefixes/default/Other", game=False)
        for args in (["--list"], ["-y", EXE]):
            with self.subTest(args):
                done = self.run_program(*args)
                self.assertEqual((EXIT["not_installed"], b""), (done.returncode, done.stdout))
                self.assertEqual(
                    f"plovik-update: no Wine prefix holds the game: looked in {self.home}/.wine "
                    "and where Lutris, Bottles, Steam (Proton), Heroic, PlayOnLinux and CrossOver "
                    "keep prefixes (2 prefixes found, none with the game)\n",
                    done.stderr.decode())

    def test_the_wine_guard_holds_for_the_prefix_found(self):
        prefix = self.prefix(".wine")
        server = WineServerDirectory(prefix, f"/tmp/.wine-{os.getuid()}")
        try:
            server.hold(60)
            done = self.run_program("-y", EXE, waits=SERVER_WAIT)
        finally:
            server.close()
        self.assertEqual((EXIT["wine_running"], b""), (done.returncode, done.stdout), done)
        self.assertIn(f"Wine is running in {prefix}", done.stderr.decode())
        self.assertFalse(self.updated(prefix))


    def test_a_user_reg_ending_without_a_line_end(self):
        """The game's key last in user.reg, its value on a last line without
        its line end: found, and updated."""
        prefix = self.prefix(".wine")
        with open(os.path.join(prefix, "user.reg"), "w") as f:
            f.write(user_reg() + f"[{registry.GAME_KEY_IN_USER_REG}] 1700000000\n"
                    '"DLL"="C:\\\\Game\\\\DLL"\n@="C:\\\\Game\\\\"')
        done = self.run_program("-y", EXE)
        self.assertEqual((EXIT["done"], True), (done.returncode, self.updated(prefix)), done)


class PlacesThatCannotBeRead(Home):
    """Places the user cannot list or read, each named with its reason; past
    them no prefix is chosen: what was found is listed, nothing asked or
    written (exit code 8), and --prefix or WINEPREFIX still picks. As root
    the program runs as a user id of no one's that owns the home (setpriv):
    root reads everything."""

    def setUp(self):
        super().setUp()
        self.locked = []
        self.user = None

    def tearDown(self):
        for path in self.locked:
            os.chmod(path, 0o700)
        if self.user is not None:
            shutil.rmtree(f"/tmp/.wine-{self.user}", ignore_errors=True)
        super().tearDown()

    def lock(self, *relatives):
        """The home handed to the user the program runs as, then each path
        closed to everyone (chmod 000): their absolute paths."""
        if os.geteuid() == 0 and self.user is None:
            self.user = 40000 + os.getpid() % 20000
            for top, dirs, files in os.walk(self.top):
                for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                    os.lchown(name, self.user, self.user)
        paths = [self.path(relative) for relative in relatives]
        for path in paths:
            os.chmod(path, 0)
            self.locked.append(path)
        return paths

    def summary(self, found, unexamined):
        return (f"plovik-update: the game is in {found} Wine prefix{'es' if found != 1 else ''} "
                f"the program could examine, and {unexamined} "
                f"place{'s' if unexamined != 1 else ''} could not be examined")

    def test_nothing_is_chosen_past_them(self):
        crossover = self.prefix(".cxoffice/Plovik")
        bottle = self.prefix(".local/share/bottles/bottles/Plovik")
        self.write(".config/heroic/GamesConfig/abc123.json", "{}")
        locked = self.lock(".local/share/bottles/bottles", ".config/heroic/GamesConfig")
        said = [f"plovik-update: {path}: cannot be listed: Permission denied" for path in locked]
        summary = self.summary(1, 2)
        done = self.run_program("-y", EXE, user=self.user)
        self.assertEqual(
            (EXIT["several_prefixes"], b"",
             said + [summary + ": name the prefix to update with --prefix DIR (or "
                     "WINEPREFIX=DIR):", f"  {crossover}\tCrossOver\tC:\\\\Game\\\\"]),
            (done.returncode, done.stdout, done.stderr.decode().splitlines()))
        done = self.run_program("--list", user=self.user)
        self.assertEqual((EXIT["several_prefixes"], [(crossover, "CrossOver", "C:\\Game\\")],
                          said + [summary]),
                         (done.returncode, self.listed(done), done.stderr.decode().splitlines()))
        self.assertFalse(self.updated(crossover))
        done = self.run_program("--prefix", crossover, "-y", EXE, user=self.user)
        self.assertEqual((EXIT["done"], True), (done.returncode, self.updated(crossover)), done)
        for path in self.locked:
            os.chmod(path, 0o700)
        done = self.run_program("-y", EXE, env=self.env(WINEPREFIX=bottle), user=self.user)
        self.assertEqual((EXIT["done"], True), (done.returncode, self.updated(bottle)), done)

    def test_each_kind_of_place(self):
        """Each alone beside ~/.wine, which holds the game."""
        closed = f"{self.top}/closed"
        cases = [
            ("a prefix's user.reg", lambda: self.prefix(".PlayOnLinux/wineprefix/Other"),
             ".PlayOnLinux/wineprefix/Other/user.reg", "user.reg: cannot be read"),
            ("a launcher's record", lambda: self.write(".config/lutris/games/a-1.yml", "game: {}"),
             ".config/lutris/games/a-1.yml", "a-1.yml: cannot be read"),
            ("a directory around a prefix a record names",
             lambda: (self.prefix(f"{closed}/pfx"),
                      self.write(".config/lutris/games/b-2.yml", f"game: {{prefix: {closed}/pfx}}")),
             closed, "closed/pfx: cannot be examined"),
            ("a Steam library's compatdata",
             lambda: os.makedirs(self.path(".local/share/Steam/steamapps/compatdata")),
             ".local/share/Steam/steamapps/compatdata", "compatdata: cannot be listed"),
        ]
        for case, make, locked, said in cases:
            with self.subTest(case):
                shutil.rmtree(self.home)
                os.mkdir(self.home)
                wine = self.prefix(".wine")
                make()
                self.lock(locked)
                done = self.run_program("-y", EXE, user=self.user)
                self.assertEqual(
                    (EXIT["several_prefixes"], b"",
                     [f"plovik-update: {self.top}/{said}: Permission denied"
                      if said.startswith("closed") else
                      f"plovik-update: {os.path.dirname(self.path(locked))}/{said}: "
                      "Permission denied",
                      self.summary(1, 1) + ": name the prefix to update with --prefix DIR (or "
                      "WINEPREFIX=DIR):", f"  {wine}\tWine\tC:\\\\Game\\\\"]),
                    (done.returncode, done.stdout, done.stderr.decode().splitlines()))
                self.assertFalse(self.updated(wine))
                for path in self.locked:
                    os.chmod(path, 0o700)
                self.locked.clear()


    def test_each_place_is_said_once(self):
        """~/.local/share closed: each place in it where a launcher keeps
        prefixes is said once, Steam's too, which two of its paths name."""
        wine = self.prefix(".wine")
        os.makedirs(self.path(".local/share"))
        data = self.lock(".local/share")[0]
        done = self.run_program("-y", EXE, user=self.user)
        said = [f"{data}/lutris/games: cannot be listed", f"{data}/bottles/data.yml: cannot be read",
                f"{data}/bottles/bottles: cannot be listed", f"{data}/Steam: cannot be examined"]
        self.assertEqual(
            (EXIT["several_prefixes"],
             [f"plovik-update: {line}: Permission denied" for line in said] +
             [self.summary(1, 4) + ": name the prefix to update with --prefix DIR (or "
              "WINEPREFIX=DIR):", f"  {wine}\tWine\tC:\\\\Game\\\\"]),
            (done.returncode, done.stderr.decode().splitlines()))


class OddNames(Home):
    def test_list_keeps_one_prefix_a_line(self):
        """Prefix paths and a game directory holding a tab, a line end, a
        backslash and control characters: one line each, read back."""
        expected = [(self.prefix(f".PlayOnLinux/wineprefix/{name}"), "PlayOnLinux", "C:\\Game\\")
                    for name in ["tab\there", "new\nline", "back\\slash", "esc\x1b[31m\x7f"]]
        odd = self.prefix(".cxoffice/odd")
        with open(os.path.join(odd, "user.reg"), "w") as f:
            f.write(user_reg("C:\\G\tame\x1b\\"))
        expected.append((odd, "CrossOver", "C:\\G\tame\x1b\\"))
        done = self.run_program("--list")
        self.assertEqual((EXIT["done"], len(expected), sorted(expected)),
                         (done.returncode, done.stdout.count(b"\n"), self.listed(done)), done)
        self.assertIsNone(re.search(rb"[\x00-\x08\x0b-\x1f\x7f]", done.stdout), done.stdout)
        done = self.run_program("-y", EXE)
        self.assertEqual((EXIT["several_prefixes"], 1 + len(expected)),
                         (done.returncode, done.stderr.count(b"\n")), done)
        self.assertIsNone(re.search(rb"[\x00-\x08\x0b-\x1f\x7f]", done.stderr), done.stderr)


class XdgHomes(Home):
    def test_xdg_directories_stand_for_config_and_data(self):
        """XDG_CONFIG_HOME and XDG_DATA_HOME, when absolute, replace
        ~/.config and ~/.local/share; a relative one is ignored."""
        config, data = os.path.join(self.top, "cfg"), os.path.join(self.top, "data")
        lutris = self.prefix(f"{self.top}/lutris-xdg")
        os.makedirs(os.path.join(config, "lutris", "games"))
        with open(os.path.join(config, "lutris", "games", "x-1.yml"), "w") as f:
            f.write(f"game:\n  prefix: {lutris}\n")
        bottle = self.prefix(f"{data}/bottles/bottles/Plovik")
        self.prefix(".local/share/bottles/bottles/Hidden")
        done = self.run_program("--list", env=self.env(XDG_CONFIG_HOME=config, XDG_DATA_HOME=data))
        self.assertEqual(sorted([(lutris, "Lutris", GAME_VALUE), (bottle, "Bottles", GAME_VALUE)]),
                         self.listed(done))
        done = self.run_program("--list", env=self.env(XDG_CONFIG_HOME="cfg", XDG_DATA_HOME="data"))
        self.assertEqual([(self.path(".local/share/bottles/bottles/Hidden"), "Bottles",
                           GAME_VALUE)], self.listed(done))


class Version(Home):
    def test_version_is_the_releases(self):
        """--version: the program's name and the release's version, as the
        fixture states the version block's numbers (major.minor.patch)."""
        ms, ls = facts.VERSION_FIXED["FileVersionMS"], facts.VERSION_FIXED["FileVersionLS"]
        done = self.run_program("--version")
        self.assertEqual((0, f"plovik-update {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}\n", b""),
                         (done.returncode, done.stdout.decode(), done.stderr))


if __name__ == "__main__":
    unittest.main()
