#!/usr/bin/python3
"""Checks the three files of a release before the updater carries them.

    check_release.py [--stage DEST] DIR FILE...

Every FILE must be present in DIR and not empty; the libraries (*.dll) must
be 32-bit x86 DLL images (MZ header, PE signature, machine 0x014C, IMAGE_FILE_DLL).
Each problem is reported on its own line, naming the file; any problem
fails the run. With --stage the checked files are then copied into DEST.
"""

import os
import shutil
import struct
import sys

MACHINE_I386 = 0x014C
FILE_DLL = 0x2000


def library_problem(data):
    """What keeps data from being a 32-bit x86 DLL image, or None."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return "not a DLL image: no MZ header"
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if pe_offset + 24 > len(data) or data[pe_offset:pe_offset + 4] != b"PE\0\0":
        return f"not a DLL image: no PE signature at offset 0x{pe_offset:X}"
    machine, = struct.unpack_from("<H", data, pe_offset + 4)
    if machine != MACHINE_I386:
        return f"not an i386 image: machine 0x{machine:04X}, expected 0x{MACHINE_I386:04X}"
    characteristics, = struct.unpack_from("<H", data, pe_offset + 22)
    if not characteristics & FILE_DLL:
        return f"not a DLL: the IMAGE_FILE_DLL flag is clear (characteristics 0x{characteristics:04X})"
    return None


def file_problem(path, is_library):
    if not os.path.exists(path):
        return "missing"
    if not os.path.isfile(path):
        return "not a regular file"
    with open(path, "rb") as f:
        data = f.read()
    if not data:
        return "empty"
    return library_problem(data) if is_library else None


def main(argv):
    args = argv[1:]
    stage = None
    if len(args) >= 2 and args[0] == "--stage":
        stage, args = args[1], args[2:]
    if len(args) < 2:
        raise SystemExit(__doc__)
    source = args[0]

    names = [(name, name.lower().endswith(".dll")) for name in args[1:]]
    problems = []
    for name, is_library in names:
        path = os.path.join(source, name)
        problem = file_problem(path, is_library)
        if problem:
            problems.append(f"release file {path}: {problem}")
    if problems:
        for line in problems:
            print(line, file=sys.stderr)
        return 1
    if stage:
        os.makedirs(stage, exist_ok=True)
        for name, _ in names:
            shutil.copyfile(os.path.join(source, name), os.path.join(stage, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
