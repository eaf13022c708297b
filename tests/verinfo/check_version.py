#!/usr/bin/python3
"""The version block as the shell reads it: verinfo.exe (GetFileVersionInfoA,
VerQueryValueA) run under Wine on the release executable, against the values
the release must carry.

    check_version.py VERINFO EXE WINE_RUN...

WINE_RUN is the command that runs a Windows program under Wine."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib.facts import TRANSLATION, VERSION_FIXED as FIXED, VERSION_STRINGS  # noqa: E402

EXPECTED = [
    ("Fixed.Signature", f"{FIXED['Signature']:08x}"),
    ("Fixed.StrucVersion", "00010000"),
    ("Fixed.FileVersion", f"{FIXED['FileVersionMS']:08x}.{FIXED['FileVersionLS']:08x}"),
    ("Fixed.ProductVersion", f"{FIXED['ProductVersionMS']:08x}.{FIXED['ProductVersionLS']:08x}"),
    ("Fixed.FileFlagsMask", f"{FIXED['FileFlagsMask']:x}"),
    ("Fixed.FileFlags", f"{FIXED['FileFlags']:x}"),
    ("Fixed.FileOS", f"{FIXED['FileOS']:x}"),
    ("Fixed.FileType", f"{FIXED['FileType']:x}"),
    ("Fixed.FileSubtype", f"{FIXED['FileSubtype']:x}"),
    ("Fixed.FileDate", f"{FIXED['FileDateMS']:08x}.{FIXED['FileDateLS']:08x}"),
    ("Translation", "%04x%04x" % TRANSLATION),
] + VERSION_STRINGS


def main():
    verinfo, exe, wine_run = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not os.path.exists(exe):
        print(f"{exe} does not exist")
        return 1
    # A few seconds; up to a minute or two more when this run makes the prefix.
    done = subprocess.run(wine_run + [verinfo, exe], capture_output=True, timeout=120)
    if done.returncode == 77:
        print(done.stderr.decode(errors="replace"))
        return 77
    if done.returncode != 0:
        print(done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace"))
        return 1
    seen = [tuple(line.split("=", 1)) for line in done.stdout.decode("utf-8").splitlines()]
    failures = 0
    for (key, value), got in zip(EXPECTED, seen + [None] * len(EXPECTED)):
        if got != (key, value):
            print(f"mismatch: expected {key}={value!r}, got {got!r}")
            failures += 1
    if len(seen) != len(EXPECTED):
        print(f"mismatch: {len(seen)} lines, expected {len(EXPECTED)}")
        failures += 1
    print(f"{len(EXPECTED) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
