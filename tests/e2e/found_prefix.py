#!/usr/bin/python3
"""The Linux program finding the game in prefixes whose user.reg Wine itself
wrote: Wine is the oracle of what holds the game.

The prefix's key is removed with Wine's regedit and the user.reg Wine then
saves becomes a Bottles bottle's in a scratch home (a prefix without the
game); then regedit writes the game's key and the prefix, linked as the
home's ~/.wine, holds it:

- listed: `--list` names exactly ~/.wine, kept by Wine, with the game's
  directory as regedit wrote it.
- updated: the program, given no variable but HOME, finds that prefix
  alone, says so and updates the game in it.

    found_prefix.py --exe EXE --linux-program PROGRAM --prefix DIR CASE...
    found_prefix.py --list

Exits 0 when every case passed, 1 when one failed, 77 (skipped) when this
host cannot run Wine's regedit without emulation.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from pylib import cases, facts, resources, test_game, xvfb  # noqa: E402
from pylib.wine import Wine  # noqa: E402
import run_e2e as e2e  # noqa: E402  (registry files, checks)

GAME = test_game.files()
GAME_VALUE = test_game.values()[""]  # as the search shows the game's directory
CASES = {"listed": None, "updated": None}


def regedit(wine, scratch, values):
    """Wine's regedit writes the game's key (values None: removes it); Wine
    saves user.reg when its server ends."""
    path = os.path.join(scratch, "game.reg")
    with open(path, "wb") as f:
        f.write(e2e.registry_file(values))
    with xvfb.display() as display:
        try:
            return wine.regedit(path, display)
        finally:
            wine.stop()


def run_case(wine, name, program, exe, scratch):
    checks = e2e.Checks()
    home = os.path.join(scratch, "home")
    bottle = os.path.join(home, ".local/share/bottles/bottles/Other")
    os.makedirs(bottle)
    if regedit(wine, scratch, None) != 0:
        return ["regedit could not remove the key"]
    with open(os.path.join(wine.prefix, "user.reg"), "rb") as f:
        without_game = f.read()
    with open(os.path.join(bottle, "user.reg"), "wb") as f:
        f.write(without_game)
    test_game.lay_down(wine.drive_c)
    if regedit(wine, scratch, test_game.values()) != 0:
        return ["regedit could not write the key"]
    os.symlink(wine.prefix, os.path.join(home, ".wine"))
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PLOVIK_", "XDG_")) and k != "WINEPREFIX"}
    env.update(TZ="Asia/Tokyo", HOME=home)
    listed = os.path.join(home, ".wine")
    if name == "listed":
        done = subprocess.run([program, "--list"], env=env, capture_output=True, timeout=30)
        checks.equal("exit code", facts.LINUX_EXIT_CODES["done"], done.returncode)
        # Backslashes written twice, so that a line reads back to its bytes.
        checks.equal("the prefixes listed", f"{listed}\tWine\t{GAME_VALUE.replace(chr(92), chr(92) * 2)}\n",
                     done.stdout.decode())
        checks.equal("standard error", b"", done.stderr)
    else:
        done = subprocess.run([program, "-y", exe], env=env, capture_output=True, timeout=60)
        checks.equal("exit code", facts.LINUX_EXIT_CODES["done"], done.returncode)
        checks.equal("the prefix named first",
                     f"Found the game in the Wine prefix {listed} (Wine), its directory "
                     + GAME_VALUE,
                     done.stderr.decode().splitlines()[0] if done.stderr else "")
        carried = resources.by_type_and_name(resources.of_file(exe))
        for path, row in zip(GAME, facts.PAYLOADS):
            with open(os.path.join(wine.drive_c, path), "rb") as f:
                checks.equal(f"{path}: the exe's {row['type']}", True,
                             f.read() == carried[(row["type"], row["id"])])
    return checks.failures


def main():
    args = cases.parse(__doc__, CASES, required=["--exe", "--linux-program", "--prefix"])
    if args.list:
        return cases.print_list(CASES)
    wine = Wine(args.prefix, [os.path.abspath(args.exe)], {"TZ": "Asia/Tokyo"})
    if not wine.runnable() or wine.emulated:
        print("skipped: this host cannot run Wine's regedit without emulation; the 64-bit build "
              "runs these cases")
        return e2e.SKIPPED
    if not os.access(args.linux_program, os.X_OK):
        print(f"FAIL no Linux program at {args.linux_program!r} (PLOVIK_LINUX_PROGRAM)")
        return 1
    wine.make_prefix()
    wine.stop()
    program, exe = os.path.abspath(args.linux_program), os.path.abspath(args.exe)
    try:
        return cases.run_each(args.cases,
                              lambda name, scratch: run_case(wine, name, program, exe, scratch),
                              "found-prefix")
    finally:
        game = os.path.join(wine.drive_c, test_game.on_drive_c(test_game.GAME))
        subprocess.run(["rm", "-rf", game])


if __name__ == "__main__":
    sys.exit(main())
