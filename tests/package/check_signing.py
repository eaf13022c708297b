#!/usr/bin/python3
"""With PLOVIK_SIGN_CERT and PLOVIK_SIGN_KEY the build signs a copy of the
updater, PlovikUpdate-signed.exe, and leaves PlovikUpdate.exe unsigned.

    check_signing.py SOURCE_DIR

Makes a throwaway self-signed certificate, builds the win32 preset from
scratch with it, and checks with osslsigncode that the signature verifies
against that certificate and that the signed file is the unsigned one plus
the signature.
"""

import os
import subprocess
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib.scratch import scratch_dir  # noqa: E402

SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True, text=True).stdout


def certificate_size(path):
    return pefile.PE(path, fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY].Size


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    source_dir = argv[1]
    failures = []
    with scratch_dir("sign") as work:
        cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=PlovikUpdate test signer", "-keyout", key, "-out", cert)
        build = os.path.join(work, "build")
        run("cmake", "--preset", "win32", "-B", build, "-DPLOVIK_TESTS=OFF",
            f"-DPLOVIK_SIGN_CERT={cert}", f"-DPLOVIK_SIGN_KEY={key}", cwd=source_dir)
        run("cmake", "--build", build)
        unsigned = os.path.join(build, "updater", "PlovikUpdate.exe")
        signed = os.path.join(build, "updater", "PlovikUpdate-signed.exe")

        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                  capture_output=True, text=True)
        if verified.returncode != 0 or "Signature verification: ok" not in verified.stdout:
            failures.append(f"osslsigncode verify failed:\n{verified.stdout}{verified.stderr}")
        if certificate_size(signed) == 0:
            failures.append("PlovikUpdate-signed.exe has no certificate table")
        if certificate_size(unsigned) != 0:
            failures.append("PlovikUpdate.exe carries a certificate table")
        stripped = os.path.join(work, "stripped.exe")
        run("osslsigncode", "remove-signature", "-in", signed, "-out", stripped)
        if read(stripped) != read(unsigned):
            failures.append("PlovikUpdate-signed.exe less its signature differs from PlovikUpdate.exe")
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print("ok   signed copy verifies; unsigned image untouched")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
