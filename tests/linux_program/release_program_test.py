#!/usr/bin/python3
"""A release as a player gets it: release files of their own (a script
file of another size, and libraries that differ from the stand-ins), built
into PlovikUpdate.exe by the release preset, then applied by the Linux
program to a game install. The three files must get the release files'
bytes and the release's last-write times.

    release_program_test.py SOURCE_DIR PROGRAM STANDIN_PAYLOAD_DIR

STANDIN_PAYLOAD_DIR holds 32-bit DLLs the release's libraries are made from.
"""

import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, registry, test_game  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

SOURCE, PROGRAM, STANDINS = sys.argv[1:4]
KEY = "HKEY_CURRENT_USER\\" + facts.KEY


def make_release(directory):
    """file name -> bytes of a release unlike the stand-ins."""
    os.makedirs(directory)
    rng = random.Random(101)
    files = {}
    for row in facts.PAYLOADS:
        if row["file"].endswith(".dll"):
            # Still a 32-bit DLL image: bytes appended after its sections.
            with open(os.path.join(STANDINS, row["file"]), "rb") as f:
                data = f.read() + f"release {row['file']}\n".encode() * 997
        else:
            data = rng.randbytes(row["size"] // 3 + 7)
        files[row["file"]] = data
        with open(os.path.join(directory, row["file"]), "wb") as f:
            f.write(data)
    return files


def main():
    with scratch_dir("release-program") as work:
        release = make_release(os.path.join(work, "release"))
        build = os.path.join(work, "build")
        for command in (["cmake", "-S", SOURCE, "--preset", "release", "-B", build,
                         "-DPLOVIK_RELEASE_DIR=" + os.path.join(work, "release")],
                        ["cmake", "--build", build, "--target", "PlovikUpdate"]):
            done = subprocess.run(command, capture_output=True, text=True)
            if done.returncode != 0:
                print(f"FAIL {' '.join(command)}:\n{done.stdout}{done.stderr}")
                return 1
        exe = os.path.join(build, "updater", "PlovikUpdate.exe")

        drive_c = os.path.join(work, "c")
        targets = {row["file"]: (target, row)
                   for row, target in zip(facts.PAYLOADS, test_game.lay_down(drive_c))}
        reg = os.path.join(work, "user.reg")
        with open(reg, "wb") as f:
            f.write(registry.reg_file([(KEY, test_game.values())]))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("PLOVIK_") and k != "WINEPREFIX"}
        env.update(TZ="Asia/Tokyo", PLOVIK_DRIVE_C=drive_c, PLOVIK_REGISTRY=reg)
        # Under a second here; the limit only catches a hang, however busy the machine.
        done = subprocess.run([PROGRAM, "--yes", exe], env=env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=120)
        problems = []
        if done.returncode != facts.LINUX_EXIT_CODES["done"]:
            problems.append(f"exit {done.returncode}: {done.stderr.decode(errors='replace')}")
        for name, (target, row) in targets.items():
            with open(target, "rb") as f:
                if f.read() != release[name]:
                    problems.append(f"{target} does not hold the release's {name}")
            if int(os.stat(target).st_mtime) != facts.last_write_utc_seconds(row):
                problems.append(f"{target}: not the release's last-write time")
        for problem in problems:
            print("FAIL " + problem)
        if not problems:
            print(f"ok   the release built in {build} updated the install")
        return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
