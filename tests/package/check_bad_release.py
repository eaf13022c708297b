#!/usr/bin/python3
"""A release with a missing, empty or wrong file is refused, naming the
file and what is wrong with it: at configure time, and at build time when
a file goes bad after configuring.

    check_bad_release.py SOURCE_DIR GOOD_PAYLOAD_DIR

GOOD_PAYLOAD_DIR holds a usable release (the build's staged payloads); each
case copies it and spoils one file.
"""

import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

NAMES = [row["file"] for row in facts.PAYLOADS]
SCRIPT, LIBRARY_1, LIBRARY_2 = NAMES


def pe_offset(data):
    return struct.unpack_from("<I", data, 0x3C)[0]


def remove(path):
    os.remove(path)


def empty(path):
    open(path, "wb").close()


def rewrite(change):
    def spoil(path):
        with open(path, "rb") as f:
            data = bytearray(f.read())
        change(data)
        with open(path, "wb") as f:
            f.write(data)
    return spoil


def no_mz(data):
    data[0:2] = b"ZM"


def no_pe_signature(data):
    data[pe_offset(data):pe_offset(data) + 4] = b"NE\0\0"


def amd64(data):
    struct.pack_into("<H", data, pe_offset(data) + 4, 0x8664)


def not_dll(data):
    at = pe_offset(data) + 22
    struct.pack_into("<H", data, at, struct.unpack_from("<H", data, at)[0] & ~0x2000)


# case, file spoiled, how, words the refusal must contain
CASES = [
    ("missing script file", SCRIPT, remove, "missing"),
    ("empty script file", SCRIPT, empty, "empty"),
    ("empty library", LIBRARY_1, empty, "empty"),
    ("library without MZ header", LIBRARY_2, rewrite(no_mz), "not a DLL image: no MZ header"),
    ("library without PE signature", LIBRARY_1, rewrite(no_pe_signature),
     "not a DLL image: no PE signature"),
    ("x86-64 library", LIBRARY_2, rewrite(amd64), "not an i386 image: machine 0x8664"),
    ("executable instead of library", LIBRARY_1, rewrite(not_dll),
     "not a DLL: the IMAGE_FILE_DLL flag is clear"),
]


def make_release(good_dir, release_dir):
    os.makedirs(release_dir)
    for name in NAMES:
        shutil.copyfile(os.path.join(good_dir, name), os.path.join(release_dir, name))


def configure(source_dir, build_dir, release_dir):
    return subprocess.run(
        ["cmake", "--preset", "win32", "-B", build_dir, "-DPLOVIK_TESTS=OFF",
         f"-DPLOVIK_RELEASE_DIR={release_dir}"],
        cwd=source_dir, capture_output=True, text=True)


def refused(result, path, words):
    """None when the run failed and said words about path, else why not."""
    output = result.stdout + result.stderr
    if result.returncode == 0:
        return "it succeeded"
    # CMake wraps its messages: compare with runs of white space as one.
    wanted = f"release file {path}: {words}"
    if " ".join(wanted.split()) not in " ".join(output.split()):
        return f"its output lacks {words!r}:\n{output}"
    return None


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    source_dir, good_dir = argv[1], argv[2]
    failures = 0
    with scratch_dir("release") as work:
        for number, (case, name, spoil, words) in enumerate(CASES):
            release = os.path.join(work, f"release{number}")
            make_release(good_dir, release)
            spoil(os.path.join(release, name))
            problem = refused(configure(source_dir, os.path.join(work, f"build{number}"), release),
                              os.path.join(release, name), words)
            print(f"{'FAIL' if problem else 'ok  '} configure, {case}" +
                  (f": {problem}" if problem else ""))
            failures += bool(problem)

        # A good release configures; spoiled afterwards, the build refuses it.
        release = os.path.join(work, "release-late")
        build = os.path.join(work, "build-late")
        make_release(good_dir, release)
        result = configure(source_dir, build, release)
        problem = f"a good release did not configure:\n{result.stdout}{result.stderr}" \
            if result.returncode else None
        if not problem:
            rewrite(amd64)(os.path.join(release, LIBRARY_2))
            result = subprocess.run(["cmake", "--build", build, "--target", "PlovikUpdate"],
                                    capture_output=True, text=True)
            problem = refused(result, os.path.join(release, LIBRARY_2),
                              "not an i386 image: machine 0x8664")
        print(f"{'FAIL' if problem else 'ok  '} build, library spoiled after configuring" +
              (f": {problem}" if problem else ""))
        failures += bool(problem)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
