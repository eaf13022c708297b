#!/usr/bin/python3
"""Two clean builds of the same sources and payloads give the same
PlovikUpdate.exe, byte for byte.

    check_reproducible.py SOURCE_DIR [RELEASE_DIR]

Configures and builds the win32 preset twice from scratch, in build
directories whose paths differ (in length too), with the release files
of RELEASE_DIR or, without it, the stand-ins each build makes itself; the
builds' reports must say which of the two the payloads are.
"""

import hashlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib.scratch import scratch_dir  # noqa: E402


# What the build's report calls the payloads: only a release is a release.
STANDINS_SAID = "its payloads are STAND-INS, not a release"
RELEASE_SAID = "Release manifest:"


def build(source_dir, build_dir, release_dir):
    configure = ["cmake", "--preset", "win32", "-B", build_dir, "-DPLOVIK_TESTS=OFF",
                 f"-DPLOVIK_RELEASE_DIR={release_dir}"]
    subprocess.run(configure, cwd=source_dir, check=True, capture_output=True)
    built = subprocess.run(["cmake", "--build", build_dir, "--target", "PlovikUpdate"],
                           check=True, capture_output=True, text=True).stdout
    said, unsaid = (RELEASE_SAID, STANDINS_SAID) if release_dir else (STANDINS_SAID, RELEASE_SAID)
    if said not in built or unsaid in built:
        raise SystemExit(f"FAIL: the build's report does not say {said!r} alone:\n{built}")
    with open(os.path.join(build_dir, "updater", "PlovikUpdate.exe"), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main(argv):
    if len(argv) not in (2, 3):
        raise SystemExit(__doc__)
    source_dir = argv[1]
    release_dir = argv[2] if len(argv) == 3 else ""
    with scratch_dir("repro") as work:
        first = build(source_dir, os.path.join(work, "a"), release_dir)
        second = build(source_dir, os.path.join(work, "second", "build", "tree"), release_dir)
    print(f"first build:  {first}\nsecond build: {second}")
    if first != second:
        print("FAIL: the two builds differ")
        return 1
    print("ok   the two builds are identical")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
