#!/usr/bin/python3
"""A release with a missing, empty, unreadable or wrong file, or one
behind a broken symbolic link, is refused in one line naming the file and
what is wrong with it (the system's own reason where the system refused
it): at configure time, and at build time when a file goes bad after
configuring, deleting the programs built from the release both times.

Unreadable files are tried as root without the capabilities that override
file permissions, dropped with setpriv as a maker's account lacks them.

    check_bad_release.py SOURCE_DIR GOOD_PAYLOAD_DIR

GOOD_PAYLOAD_DIR holds a usable release (the build's staged payloads); each
case copies it and spoils one file.
"""

import errno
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


def link_to(target):
    def spoil(path):
        os.remove(path)
        os.symlink(target, path)
    return spoil


def unreadable(path):
    os.chmod(path, 0)


# The run as a maker's account: no override of file permissions.
UNPRIVILEGED = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search",
                "--inh-caps", "-dac_override,-dac_read_search"]
DENIED = os.strerror(errno.EACCES)

# case, file spoiled, how, words the refusal must contain
CASES = [
    ("missing script file", SCRIPT, remove, "missing"),
    ("dangling symbolic link", LIBRARY_1, link_to("nowhere.dll"),
     "a symbolic link to nowhere.dll, which does not exist"),
    ("symbolic link loop", LIBRARY_2, link_to(LIBRARY_2), "a symbolic link loop"),
    ("symbolic link to a file whose read fails", LIBRARY_1, link_to("/proc/self/mem"),
     f"cannot be read: {os.strerror(errno.EIO)}"),
    ("unreadable file", SCRIPT, unreadable, f"cannot be read: {DENIED}"),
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
        UNPRIVILEGED + ["cmake", "--preset", "win32", "-B", build_dir, "-DPLOVIK_TESTS=OFF",
                        f"-DPLOVIK_RELEASE_DIR={release_dir}"],
        cwd=source_dir, capture_output=True, text=True)


def build(build_dir):
    return subprocess.run(UNPRIVILEGED + ["cmake", "--build", build_dir,
                                          "--target", "PlovikUpdate"],
                          capture_output=True, text=True)


def refused(result, wanted):
    """None when the run failed and said wanted in one line, else why not."""
    output = result.stdout + result.stderr
    if result.returncode == 0:
        return "it succeeded"
    if "Traceback" in output:
        return f"a traceback instead of one line:\n{output}"
    # CMake wraps its messages: compare with runs of white space as one.
    if " ".join(wanted.split()) not in " ".join(output.split()):
        return f"its output lacks {wanted!r}:\n{output}"
    return None


def programs(build_dir):
    folder = os.path.join(build_dir, "updater")
    return [os.path.join(folder, name) for name in ("PlovikUpdate.exe", "PlovikUpdate-signed.exe")]


def left_behind(build_dir):
    """A problem when a program built from the release is still there."""
    left = [path for path in programs(build_dir) if os.path.lexists(path)]
    return f"left behind: {', '.join(left)}" if left else None


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    source_dir, good_dir = argv[1], argv[2]
    failures = 0
    with scratch_dir("release") as work:
        # Each spoiled copy is reached as the maker's account would: through
        # folders anyone may enter.
        os.chmod(work, 0o755)
        for number, (case, name, spoil, words) in enumerate(CASES):
            release = os.path.join(work, f"release{number}")
            make_release(good_dir, release)
            spoil(os.path.join(release, name))
            problem = refused(configure(source_dir, os.path.join(work, f"build{number}"), release),
                              f"release file {os.path.join(release, name)}: {words}")
            print(f"{'FAIL' if problem else 'ok  '} configure, {case}" +
                  (f": {problem}" if problem else ""))
            failures += bool(problem)

        release = os.path.join(work, "release-closed")
        make_release(good_dir, release)
        os.chmod(release, 0)
        problem = refused(configure(source_dir, os.path.join(work, "build-closed"), release),
                          f"release directory {release}: cannot be read: {DENIED}")
        print(f"{'FAIL' if problem else 'ok  '} configure, a release directory that cannot be "
              "read" + (f": {problem}" if problem else ""))
        failures += bool(problem)
        os.chmod(release, 0o755)

        # A good release configures and builds; spoiled afterwards, the build
        # and the next configuration refuse it, and delete the program and
        # its signed copy (a stand-in file here: this build does not sign).
        late = [
            ("x86-64 library", LIBRARY_2, rewrite(amd64), "not an i386 image: machine 0x8664"),
            ("unreadable file", LIBRARY_1, unreadable, f"cannot be read: {DENIED}"),
            ("symbolic link to a file whose read fails", SCRIPT, link_to("/proc/self/mem"),
             f"cannot be read: {os.strerror(errno.EIO)}"),
        ]
        for number, (case, name, spoil, words) in enumerate(late):
            release = os.path.join(work, f"release-late{number}")
            build_dir = os.path.join(work, f"build-late{number}")
            make_release(good_dir, release)
            result = configure(source_dir, build_dir, release)
            if not result.returncode:
                result = build(build_dir)
            if result.returncode:
                problem = f"a good release did not build:\n{result.stdout}{result.stderr}"
                print(f"FAIL {case}: {problem}")
                failures += 1
                continue
            spoil(os.path.join(release, name))
            wanted = f"release file {os.path.join(release, name)}: {words}"
            for step, run in (("build", lambda: build(build_dir)),
                              ("configure", lambda: configure(source_dir, build_dir, release))):
                open(programs(build_dir)[1], "wb").close()
                problem = refused(run(), wanted) or left_behind(build_dir)
                print(f"{'FAIL' if problem else 'ok  '} {step}, {case} after a good build" +
                      (f": {problem}" if problem else ""))
                failures += bool(problem)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
