#!/usr/bin/python3
"""The Linux program on a prefix where Wine runs.

A game install in drive C: of a Wine prefix, its key written by Wine's own
regedit, and then a Wine program (hold_file.exe) holding the first library
open as the running game does. The Linux program, handed EXE and with
WINEPREFIX naming the prefix, must find the prefix's Wine server:

- held: the program holds the file for longer than the Linux program waits.
  The Linux program refuses with one line on standard error naming the
  prefix, asks nothing, exits with its own code (facts.LINUX_EXIT_CODES
  "wine_running") and changes nothing in the prefix, user.reg included.
- ends_within_the_wait: the program lets go after a second and ends; its
  server lingers and then ends within the wait. The Linux program waits,
  then updates the game (exit code of "done") with the files EXE carries.

    wine_running.py --holder HOLD_FILE_EXE --exe EXE --linux-program PROGRAM --prefix DIR CASE...
    wine_running.py --list

Exits 0 when every case passed, 1 when one failed, 77 (skipped) when this
host cannot run the holder under Wine, or only under emulation.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from pylib import cases, facts, resources, xvfb  # noqa: E402
from pylib.wine import Wine  # noqa: E402
import run_e2e as e2e  # noqa: E402  (registry files, checks)

FILES = [row["file"] for row in facts.PAYLOADS]
GAME = ["Game/" + FILES[0], "Game/DLL/" + FILES[1], "Game/DLL/" + FILES[2]]
HELD = "C:\\Game\\DLL\\" + FILES[1]
# How long each holder keeps the file: well past the Linux program's wait,
# or a second, after which its server lingers about 3 s.
CASES = {"held": 120000, "ends_within_the_wait": 1000}


def snapshot(prefix):
    """user.reg and the game's files: path -> (bytes, mtime ns)."""
    entries = {}
    for path in ["user.reg"] + ["drive_c/" + name for name in GAME]:
        full = os.path.join(prefix, path)
        with open(full, "rb") as f:
            entries[path] = (f.read(), os.stat(full).st_mtime_ns)
    return entries


def run_case(wine, name, holder, exe, program, scratch):
    checks = e2e.Checks()
    for path in GAME:
        full = os.path.join(wine.drive_c, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(b"old")
    reg_path = os.path.join(scratch, "game.reg")
    with open(reg_path, "wb") as f:
        f.write(e2e.registry_file({"": "C:\\Game\\", "DLL": "C:\\Game\\DLL"}))
    with xvfb.display() as display:
        try:
            status = wine.regedit(reg_path, display)
        finally:
            wine.stop()  # Wine saves user.reg when its server ends
        if status != 0:
            return [f"regedit exit status {status}"]
        before = snapshot(wine.prefix)
        holding = subprocess.Popen([wine.loaders[holder], holder, HELD, str(CASES[name])],
                                   env=dict(wine.env, DISPLAY=display), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            line = holding.stdout.readline().decode(errors="replace").strip()
            if line != "held":
                return [f"the holder did not hold {HELD}: {line!r}"]
            env = {k: v for k, v in os.environ.items()
                   if not k.startswith("PLOVIK_") and k != "WINEPREFIX"}
            env.update(TZ="Asia/Tokyo", WINEPREFIX=wine.prefix)
            started = time.monotonic()
            # The program waits up to 8 s for the server, then refuses or runs.
            done = subprocess.run([program, "-y", exe], env=env, capture_output=True, timeout=30)
            took = time.monotonic() - started
            print(f"  the Linux program: exit {done.returncode} after {took:.1f} s; "
                  f"stderr {done.stderr.decode(errors='replace')!r}")
            if name == "held":
                checks.equal("exit code", facts.LINUX_EXIT_CODES["wine_running"], done.returncode)
                lines = done.stderr.decode().splitlines()
                checks.equal("lines on standard error", 1, len(lines))
                checks.equal("the line names the prefix", True,
                             bool(lines) and f" {wine.prefix}:" in lines[0]
                             and f"WINEPREFIX={wine.prefix} wineserver -k" in lines[0])
                checks.equal("standard output (nothing asked)", b"", done.stdout)
                checks.equal("the holder still runs", None, holding.poll())
                checks.equal("the prefix, unchanged", before, snapshot(wine.prefix))
            else:
                checks.equal("exit code", facts.LINUX_EXIT_CODES["done"], done.returncode)
                checks.equal("standard error: the exe and the prefix, nothing else",
                             [f"Release: {exe} ", f"Game: the Wine prefix {wine.prefix}"],
                             [line[:len(exe) + 10] if line.startswith("Release: ") else line
                              for line in done.stderr.decode().splitlines()])
                checks.equal("the holder has ended", 0, holding.poll())
                checks.equal("waited for the server", True, took >= 0.9)
                carried = resources.by_type_and_name(resources.of_file(exe))
                for path, row in zip(GAME, facts.PAYLOADS):
                    full = os.path.join(wine.drive_c, path)
                    with open(full, "rb") as f:
                        checks.equal(f"{path}: the exe's {row['type']}",
                                     True, f.read() == carried[(row["type"], row["id"])])
                    checks.equal(f"{path} last write", facts.last_write_utc_seconds(row),
                                 int(os.stat(full).st_mtime))
        finally:
            wine.stop()
            holding.wait(timeout=60)
    return checks.failures


def main():
    args = cases.parse(__doc__, CASES,
                       required=["--holder", "--exe", "--linux-program", "--prefix"])
    if args.list:
        return cases.print_list(CASES)
    holder = os.path.abspath(args.holder)
    wine = Wine(args.prefix, [holder], {"TZ": "Asia/Tokyo"})
    if not wine.runnable() or wine.emulated:
        print(f"skipped: this host cannot run {os.path.basename(holder)} under Wine "
              "without emulation; the 64-bit build runs these cases")
        return e2e.SKIPPED
    if not os.access(args.linux_program, os.X_OK):
        print(f"FAIL no Linux program at {args.linux_program!r} (PLOVIK_LINUX_PROGRAM)")
        return 1
    wine.make_prefix()
    wine.stop()
    program, exe = os.path.abspath(args.linux_program), os.path.abspath(args.exe)
    try:
        return cases.run_each(
            args.cases, lambda name, scratch: run_case(wine, name, holder, exe, program, scratch),
            "wine-running")
    finally:
        for top in ("Game",):
            subprocess.run(["rm", "-rf", os.path.join(wine.drive_c, top)])


if __name__ == "__main__":
    sys.exit(main())
