#!/usr/bin/python3
"""Checks the three files of a release before the updater carries them.

    check_release.py [--stage DEST] [--carriers LIST] DIR FILE...

DIR must be a directory the build can list. Every FILE must be a readable
regular file in DIR under exactly that name (a symbolic link to one counts)
and not be empty; the libraries (*.dll) must be 32-bit x86 DLL images (MZ
header, PE signature, machine 0x014C, IMAGE_FILE_DLL). Each problem is
reported on its own line, naming the file and, where the system refused
it, the system's reason; any problem fails the run.

With --stage the checked files are then copied into DEST, each only when
its bytes differ from the copy already there: the build runs this every
time and so follows the files' contents, whatever their dates. LIST names
a file that lists the carriers, one a line: the programs built from the
staged files. They are deleted whenever a staged copy changes or the
release is refused, so that none is left carrying other bytes than the
release's.
"""

import argparse
import errno
import filecmp
import os
import shutil
import stat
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


def missing_problem(path):
    """Why path is missing; names a file that differs from it in letter case
    only, since the updater writes the name as the release lists it."""
    folder, name = os.path.split(path)
    others = [entry for entry in os.listdir(folder)
              if entry.lower() == name.lower() and entry != name]
    if others:
        return f"missing; there is {others[0]}, whose letter case differs (rename it {name})"
    return "missing"


def link_problem(path, error):
    """What a symbolic link that cannot be followed is."""
    if error.errno == errno.ELOOP:
        return "a symbolic link loop: following it never reaches a file"
    if error.errno == errno.ENOENT:
        return f"a symbolic link to {os.readlink(path)}, which does not exist"
    return f"a symbolic link that cannot be followed: {error.strerror}"


def file_problem(path, is_library):
    try:
        os.lstat(path)
    except FileNotFoundError:
        return missing_problem(path)
    except OSError as error:
        return f"cannot be read: {error.strerror}"
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return "not a regular file"
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        if os.path.islink(path) and error.filename == path and not os.path.exists(path):
            return link_problem(path, error)
        return f"cannot be read: {error.strerror}"
    if not data:
        return "empty"
    return library_problem(data) if is_library else None


def directory_problem(path):
    """What keeps the build from listing the release directory, or None."""
    try:
        os.listdir(path)
    except FileNotFoundError:
        return "no such directory"
    except NotADirectoryError:
        return "not a directory"
    except OSError as error:
        return f"cannot be read: {error.strerror}"
    return None


def stage(source, dest, names):
    """Copies the files whose bytes differ from DEST's; returns their names."""
    os.makedirs(dest, exist_ok=True)
    changed = []
    for name in names:
        staged = os.path.join(dest, name)
        original = os.path.join(source, name)
        if os.path.isfile(staged) and filecmp.cmp(original, staged, shallow=False):
            continue
        # Replaced whole, so that an interrupted copy never passes for a staged one.
        partial = staged + ".partial"
        shutil.copyfile(original, partial)
        os.replace(partial, staged)
        changed.append(name)
    return changed


def remove_carriers(listing):
    if not listing or not os.path.exists(listing):
        return
    with open(listing, encoding="utf-8") as f:
        for path in f.read().splitlines():
            if path and os.path.lexists(path):
                os.remove(path)


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--stage")
    parser.add_argument("--carriers")
    parser.add_argument("source")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args(argv[1:])

    problems = []
    unlisted = directory_problem(args.source)
    if unlisted:
        problems.append(f"release directory {args.source}: {unlisted}")
    for name in args.names if not problems else []:
        path = os.path.join(args.source, name)
        problem = file_problem(path, name.lower().endswith(".dll"))
        if problem:
            problems.append(f"release file {path}: {problem}")
    if problems:
        remove_carriers(args.carriers)
        for line in problems:
            print(line, file=sys.stderr)
        return 1
    if args.stage:
        try:
            changed = stage(args.source, args.stage, args.names)
        except OSError as error:
            # A file that went bad between the check and the copy.
            remove_carriers(args.carriers)
            print(f"staging {error.filename}: {error.strerror}", file=sys.stderr)
            return 1
        if changed:
            remove_carriers(args.carriers)
            print(f"Staged the payloads that changed: {', '.join(changed)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
