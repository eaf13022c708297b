#!/usr/bin/python3
"""The version block as the shell reads it: verinfo.exe (GetFileVersionInfoA,
VerQueryValueA) run under Wine on the release executable, against the values
the release must carry."""

import os
import subprocess
import sys

EXPECTED = [
    ("Fixed.Signature", "feef04bd"),
    ("Fixed.StrucVersion", "00010000"),
    ("Fixed.FileVersion", "00010000.00010000"),
    ("Fixed.ProductVersion", "00010000.00010000"),
    ("Fixed.FileFlagsMask", "17"),
    ("Fixed.FileFlags", "0"),
    ("Fixed.FileOS", "4"),
    ("Fixed.FileType", "1"),
    ("Fixed.FileSubtype", "0"),
    ("Fixed.FileDate", "00000000.00000000"),
    ("Translation", "041104b0"),
    ("Comments", "PLOVIKアイランド更新プログラム ver1.01"),
    ("CompanyName", "Trevalune"),
    ("FileDescription", "PlovikUpdate ver1.01"),
    ("FileVersion", "1, 0, 1, 0"),
    ("InternalName", "PlovikUpdate"),
    ("LegalCopyright", "Copyright(C) 2005 Trevalune"),
    ("OriginalFilename", "PlovikUpdate.exe"),
    ("ProductName", "PLOVIKアイランド更新プログラム"),
    ("ProductVersion", "1, 0, 1, 0"),
]


def main():
    wine_run, verinfo, exe = sys.argv[1:4]
    if not os.path.exists(exe):
        print(f"skipped: {exe} is not built")
        return 77
    done = subprocess.run([wine_run, verinfo, exe], capture_output=True, timeout=600)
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
