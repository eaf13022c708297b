#!/usr/bin/python3
"""The maker's release build: the release preset refuses to make a release
of stand-ins, follows the release files' contents whatever their dates,
and leaves no program behind that carries other bytes than the release's.

    check_release_build.py SOURCE_DIR GOOD_PAYLOAD_DIR

GOOD_PAYLOAD_DIR holds a usable release (the build's staged payloads). The
release is copied into a folder whose name has a space and Japanese
characters and is named to CMake relative to where cmake starts, as a
typed path (which CMake itself leaves relative).
"""

import hashlib
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, resources  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

RELEASE = "リリース 1.01;β"
LIBRARY = facts.PAYLOADS[1]
OTHER_LIBRARY = facts.PAYLOADS[2]
# An old date, as cp -p, unzip and rsync -a leave a replaced file.
OLD_TIME = facts.last_write_utc_seconds(LIBRARY)


def squeezed(text):
    """CMake wraps its messages: compare with runs of white space as one."""
    return " ".join(text.split())


class Release:
    def __init__(self, source_dir, work):
        self.source_dir = source_dir
        self.work = work
        self.failures = []

    def run(self, command, env=None):
        return subprocess.run(command, cwd=self.work, capture_output=True, text=True,
                              env=dict(os.environ, **(env or {})))

    def configure(self, build, *options, env=None):
        return self.run(["cmake", "-S", self.source_dir, "--preset", "release", "-B", build] +
                        list(options), env=env)

    def build(self, build):
        return self.run(["cmake", "--build", build])

    def package_checks(self, build, *options):
        return self.run(["ctest", "--test-dir", build, "--output-on-failure"] + list(options))

    def refused_clean(self, case, result, words, build):
        """Refused with words, and neither program left in build."""
        self.refused(f"{case}: refused", result, words)
        left = [path for path in programs(build) if os.path.lexists(path)]
        self.check(f"{case}: no program left",
                   f"still there: {', '.join(left)}" if left else None)

    def check(self, case, problem):
        print(f"{'FAIL' if problem else 'ok  '} {case}" + (f": {problem}" if problem else ""))
        if problem:
            self.failures.append(case)

    def refused(self, case, result, words):
        output = result.stdout + result.stderr
        if result.returncode == 0:
            self.check(case, "it succeeded")
        elif squeezed(words) not in squeezed(output):
            self.check(case, f"its output lacks {words!r}:\n{output}")
        else:
            self.check(case, None)


def carried(exe):
    """file name -> the bytes the program carries for it."""
    found = resources.by_type_and_name(resources.of_file(exe))
    return {row["file"]: found.get((row["type"], row["id"])) for row in facts.PAYLOADS}


def programs(build):
    folder = os.path.join(build, "updater")
    return [os.path.join(folder, name) for name in ("PlovikUpdate.exe", "PlovikUpdate-signed.exe")]


def plant_signed_copy(build):
    """A stand-in for the signed copy, which a refusal must delete as well."""
    open(programs(build)[1], "wb").close()


def read_release(release_dir):
    result = {}
    for row in facts.PAYLOADS:
        with open(os.path.join(release_dir, row["file"]), "rb") as f:
            result[row["file"]] = f.read()
    return result


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    source_dir, good_dir = argv[1], argv[2]
    with scratch_dir("release-build") as work:
        release_dir = os.path.join(work, RELEASE)
        shutil.copytree(good_dir, release_dir)
        check = Release(source_dir, work)

        # case, options, environment, words the refusal must contain
        refusals = [
            ("no release directory", [], None,
             "PLOVIK_RELEASE_DIR is not set: this build makes the release"),
            ("mistyped variable", [f"-DPLOVIK_RELEASEDIR={release_dir}"], None,
             "PLOVIK_RELEASEDIR is no setting of this build; did you mean PLOVIK_RELEASE_DIR?"),
            ("release directory in the environment", [], {"PLOVIK_RELEASE_DIR": release_dir},
             "PLOVIK_RELEASE_DIR is set in the environment, which the build does not read"),
            ("release directory that is not there", [f"-DPLOVIK_RELEASE_DIR={release_dir}x"], None,
             f"release directory {release_dir}x: no such directory"),
            ("signing setting misspelt", [f"-DPLOVIK_RELEASE_DIR={release_dir}",
                                          "-DPLOVIK_SIGN_TIMESTAMP=http://timestamp.example.com"],
             None, "PLOVIK_SIGN_TIMESTAMP is no setting of this build; "
             "did you mean PLOVIK_SIGN_TIMESTAMP_URL?"),
            ("setting in lower case", [f"-Dplovik_release_dir={release_dir}"], None,
             "plovik_release_dir is no setting of this build; did you mean PLOVIK_RELEASE_DIR?"),
        ]
        for number, (case, options, env, words) in enumerate(refusals):
            result = check.configure(f"refused{number}", *options, env=env)
            check.refused(f"configure refused, {case}", result, words)
            # Gone from the cache, so that the corrected command is all it takes.
            slip = words.split(" is no setting")[0] if " is no setting" in words else None
            if slip:
                with open(os.path.join(work, f"refused{number}", "CMakeCache.txt"),
                          encoding="utf-8") as f:
                    cached = f"\n{slip}:" in f.read()
                check.check(f"configure refused, {case}: removed from the cache",
                            f"{slip} is still in CMakeCache.txt" if cached else None)

        build = os.path.join(work, "build")
        exe = os.path.join(build, "updater", "PlovikUpdate.exe")
        result = check.configure(build, f"-DPLOVIK_RELEASE_DIR:PATH={RELEASE}")
        said = f"Release files: {release_dir}"
        check.check("configure names the release directory, resolved",
                    None if said in result.stdout else f"no {said!r} in:\n{result.stdout}"
                    f"{result.stderr}")
        result = check.build(build)
        if result.returncode != 0:
            check.check("build from the release", f"failed:\n{result.stdout}{result.stderr}")
            return 1
        check.check("the program carries the release",
                    None if carried(exe) == read_release(release_dir) else "other bytes")

        result = check.package_checks(build)
        check.check("the package checks pass on the release's program",
                    f"failed:\n{result.stdout}{result.stderr}" if result.returncode else None)

        # A new copy of one library, dated before the build.
        path = os.path.join(release_dir, LIBRARY["file"])
        with open(path, "rb") as f:
            data = bytearray(f.read())
        data[-1] ^= 0xFF
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (OLD_TIME, OLD_TIME))
        result = check.package_checks(build, "-R", "^package[.]payloads_")
        check.check("the package checks fail while a release file differs from the program's",
                    None if result.returncode else f"they passed:\n{result.stdout}")
        result = check.build(build)
        digest = hashlib.sha256(data).hexdigest()
        check.check("an older-dated replacement is carried after rebuilding",
                    f"build failed:\n{result.stdout}{result.stderr}" if result.returncode else
                    None if carried(exe)[LIBRARY["file"]] == bytes(data) else "the old bytes")
        check.check("the manifest lists the replacement",
                    None if digest in result.stdout else f"no {digest} in:\n{result.stdout}")

        # A library under another letter case: refused, and no program left.
        name = OTHER_LIBRARY["file"]
        os.rename(os.path.join(release_dir, name), os.path.join(release_dir, name.upper()))
        result = check.build(build)
        check.refused("build refuses a name in another letter case", result,
                      f"{os.path.join(release_dir, name)}: missing; there is {name.upper()}, "
                      "whose letter case differs")
        check.check("no program is left after the refusal",
                    "PlovikUpdate.exe is still there" if os.path.exists(exe) else None)

        # Mended, then spoilt again and configured: refused there, and again
        # no program left.
        os.rename(os.path.join(release_dir, name.upper()), os.path.join(release_dir, name))
        result = check.build(build)
        check.check("the mended release builds again",
                    f"failed:\n{result.stdout}{result.stderr}" if result.returncode else None)

        # The environment is never read: set there, it stops the configuration
        # of a build directory that has the setting cached, too.
        plant_signed_copy(build)
        check.refused_clean("a release directory in the environment on a configured build",
                            check.configure(build, env={"PLOVIK_RELEASE_DIR": good_dir}),
                            "PLOVIK_RELEASE_DIR is set in the environment, which the build does "
                            "not read", build)
        result = check.configure(build)
        result = result if result.returncode else check.build(build)
        check.check("configured and built again without it",
                    f"failed:\n{result.stdout}{result.stderr}" if result.returncode else None)
        plant_signed_copy(build)
        check.refused_clean("an emptied -DPLOVIK_RELEASE_DIR=",
                            check.configure(build, "-DPLOVIK_RELEASE_DIR="),
                            "PLOVIK_RELEASE_DIR is not set", build)
        result = check.configure(build, f"-DPLOVIK_RELEASE_DIR={release_dir}")
        result = result if result.returncode else check.build(build)
        check.check("configured and built again with it",
                    f"failed:\n{result.stdout}{result.stderr}" if result.returncode else None)

        script = os.path.join(release_dir, facts.PAYLOADS[0]["file"])
        open(script, "wb").close()
        plant_signed_copy(build)
        check.refused_clean("configure, an emptied file", check.configure(build),
                            f"{script}: empty", build)
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
