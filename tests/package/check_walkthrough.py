#!/usr/bin/python3
"""The maker's walk-through in README.md's "Release files" runs as written.

    check_walkthrough.py SOURCE_DIR GOOD_PAYLOAD_DIR

Every command of the section's sh blocks runs, in order, in a copy of the
source tree (the presets build under it), with the placeholders /path/to/…
and the example time-stamp server replaced by a copy of GOOD_PAYLOAD_DIR, a
throwaway certificate with a passphrase-protected key and a local
time-stamp server. Each must succeed; the signing run's package checks
must include the signed copy's, and the verification must say that the
signature and its time stamp are there. The Linux program built with the
maker's certificate must refuse the unsigned exe and take the signed one,
and its package must name the certificate.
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


def pinned_program_problems(tree, cert, work):
    """The Linux program the walk-through built with the maker's certificate
    refuses the unsigned exe (exit 6) and takes the signed one (then finds
    no game in an empty home: exit 4); its package says whose it is."""
    found = []
    program = os.path.join(tree, "build", "native-release", "linux_program", "plovik-update")
    updater = os.path.join(tree, "build", "release", "updater")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PLOVIK_", "XDG_")) and k != "WINEPREFIX"}
    env["HOME"] = os.path.join(work, "empty-home")
    os.makedirs(env["HOME"], exist_ok=True)
    for exe, code in (("PlovikUpdate.exe", 6), ("PlovikUpdate-signed.exe", 4)):
        done = subprocess.run([program, "-y", os.path.join(updater, exe)], env=env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if done.returncode != code:
            found.append(f"the pinned program on {exe} exited {done.returncode}, not {code}:\n"
                         f"{done.stderr}")
    subject = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-subject", "-nameopt",
                              "oneline"], capture_output=True, text=True, check=True).stdout
    subject = subject.strip().removeprefix("subject=").strip()
    debs = [name for name in os.listdir(os.path.join(tree, "build", "native-release"))
            if name.endswith(".deb")]
    description = subprocess.run(["dpkg-deb", "-f", os.path.join(tree, "build", "native-release",
                                                                 debs[0]), "Description"],
                                 capture_output=True, text=True).stdout if debs else ""
    if f"signed with the maker's certificate ({subject})" not in description:
        found.append(f"the package's description does not name {subject}: {debs} {description!r}")
    return found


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
                verified = next(output for command, output in outputs
                                if command.startswith("osslsigncode verify"))
                for words in ("Signature verification: ok", "Timestamp time:"):
                    if words not in verified:
                        failures.append(f"the verification lacks {words!r}:\n{verified}")
                if not server.requests:
                    failures.append("the time-stamp server was never asked")
                failures += pinned_program_problems(tree, cert, work)
    for failure in failures:
        print(f"FAIL {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
