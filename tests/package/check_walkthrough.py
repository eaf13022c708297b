#!/usr/bin/python3
"""The maker's walk-through in README.md's "Release files" runs as written.

    check_walkthrough.py SOURCE_DIR GOOD_PAYLOAD_DIR

Every command of the section's sh blocks runs, in order, in a copy of the
source tree (the presets build under it), with the placeholders /path/to/…
and the example time-stamp server replaced by a copy of GOOD_PAYLOAD_DIR, a
throwaway certificate with a passphrase-protected key and a local
time-stamp server. Each must succeed; the signing run's package checks
must include the signed copy's, and the verification must say that the
signature and its time stamp are there.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.tsa import TimeStampServer  # noqa: E402

SECTION = "## Release files\n"
EXAMPLE_SERVER = "http://timestamp.example.com"


def walkthrough(readme):
    """The commands of the section's sh blocks, continuation lines joined."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    section = text[start:end if end >= 0 else len(text)]
    commands = []
    for block in re.findall(r"```sh\n(.*?)```", section, re.S):
        commands += [line.strip() for line in block.replace("\\\n", " ").splitlines()
                     if line.strip()]
    return commands


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    source_dir, good_dir = argv[1], argv[2]
    commands = walkthrough(os.path.join(source_dir, "README.md"))
    failures = []
    if not any(command.startswith("osslsigncode verify") for command in commands):
        failures.append("the walk-through has no osslsigncode verify")
    with scratch_dir("walkthrough") as work:
        tree = os.path.join(work, "source")
        shutil.copytree(source_dir, tree, ignore=shutil.ignore_patterns("build", ".git"))
        release = os.path.join(work, "release")
        shutil.copytree(good_dir, release)
        passphrase = os.path.join(work, "passphrase.txt")
        with open(passphrase, "w", encoding="utf-8") as f:
            f.write("walk through\n")
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-passout",
                        f"file:{passphrase}", "-days", "2", "-subj", "/CN=PlovikUpdate walk",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        with TimeStampServer(work) as server:
            places = {"/path/to/release": release, "/path/to/cert.pem": cert,
                      "/path/to/key.pem": key, "/path/to/passphrase.txt": passphrase,
                      EXAMPLE_SERVER: server.url}
            outputs = []
            for command in commands:
                for placeholder, value in places.items():
                    command = command.replace(placeholder, shlex.quote(value))
                if "/path/to/" in command:
                    failures.append(f"a placeholder this check does not know: {command}")
                    break
                result = subprocess.run(["bash", "-c", command], cwd=tree, capture_output=True,
                                        text=True)
                outputs.append((command, result.stdout + result.stderr))
                print(f"{'FAIL' if result.returncode else 'ok  '} {command}")
                if result.returncode:
                    failures.append(f"{command} failed:\n{result.stdout}{result.stderr}")
                    break
            else:
                checks = [output for command, output in outputs if command.startswith("ctest")]
                if len(checks) < 2 or "package.signed_copy" not in checks[-1]:
                    failures.append("the signing run's package checks lack package.signed_copy")
                verified = outputs[-1][1]
                for words in ("Signature verification: ok", "Timestamp time:"):
                    if words not in verified:
                        failures.append(f"the verification lacks {words!r}:\n{verified}")
                if not server.requests:
                    failures.append("the time-stamp server was never asked")
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
