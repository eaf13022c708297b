#!/usr/bin/python3
"""Runs startup_probe.exe under Wine and checks what its start-up did.

    check_startup.py WINE_RUN PROBE

WINE_RUN is scripts/wine-run.sh; its exit status 77 (skipped) is passed on.
"""

import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
SW_SHOWNORMAL, SW_SHOWDEFAULT = 1, 10

# (directory of the probe, its arguments, the rest of the command line that
# WinMain must get, the exit code). Wine quotes a program path that holds a
# space, which the start-up must step over as one name.
CASES = [
    ("with space", ["7", "two words"], '7 "two words"', 7),
    ("plain", [], "", 0),
]


def main(argv):
    wine_run, probe = argv[1], argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="plovik-startup-") as scratch:
        for directory, arguments, rest, code in CASES:
            path = os.path.join(scratch, directory, "probe.exe")
            os.makedirs(os.path.dirname(path))
            shutil.copy(probe, path)
            done = subprocess.run([wine_run, path] + arguments, capture_output=True, timeout=900)
            if done.returncode == SKIPPED:
                print(done.stderr.decode(errors="replace"))
                return SKIPPED
            lines = done.stdout.decode(errors="replace").splitlines()
            print(f"{directory} {arguments}: exit {done.returncode}, output {lines}")
            wanted = [f"initialised=42 instance=module previous=null show=%d arguments=[{rest}]",
                      "exit handler ran"]
            shows = [wanted[0] % show for show in (SW_SHOWNORMAL, SW_SHOWDEFAULT)]
            if len(lines) != 2 or lines[0] not in shows or lines[1] != wanted[1]:
                failures.append(f"{directory}: output {lines}, expected {wanted} "
                                "(show 1 or 10)")
            if done.returncode != code:
                failures.append(f"{directory}: exit code {done.returncode}, expected {code}")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
