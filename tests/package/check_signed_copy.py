#!/usr/bin/python3
"""The copy to ship is the built program, signed with the given certificate.

    check_signed_copy.py EXE SIGNED CERT [TIMESTAMP_URL]

osslsigncode verifies SIGNED against CERT, as README.md tells the maker to;
SIGNED less its signature must be EXE byte for byte, so that a signed copy
of an older program fails; with TIMESTAMP_URL the signature must carry a
time stamp; and its header's checksum must be the one pefile computes (the
Linux program refuses an exe whose checksum does not hold).
"""

import os
import subprocess
import sys
import tempfile

import pefile


def read(path):
    with open(path, "rb") as f:
        return f.read()


def problems(exe, signed, cert, timestamp):
    if not os.path.exists(signed):
        return [f"{signed} is missing: the build did not sign"]
    found = []
    with tempfile.TemporaryDirectory(prefix="plovik-signed-") as work:
        # osslsigncode verify takes the certificate as PEM only.
        if b"-----BEGIN" not in read(cert):
            pem = os.path.join(work, "cert.pem")
            subprocess.run(["openssl", "x509", "-inform", "DER", "-in", cert, "-out", pem],
                           check=True, capture_output=True)
            cert = pem
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                  capture_output=True, text=True)
        said = verified.stdout + verified.stderr
        if verified.returncode != 0 or "Signature verification: ok" not in said:
            found.append(f"osslsigncode verify against {cert} failed:\n{said}")
        if timestamp and "Timestamp time:" not in said:
            found.append(f"the signature carries no time stamp from {timestamp}:\n{said}")
        pe = pefile.PE(signed, fast_load=True)
        if pe.OPTIONAL_HEADER.CheckSum == 0 or pe.OPTIONAL_HEADER.CheckSum != pe.generate_checksum():
            found.append(f"{signed}'s header checksum is {pe.OPTIONAL_HEADER.CheckSum:#010x}, its "
                         f"bytes sum to {pe.generate_checksum():#010x}")
        stripped = os.path.join(work, "stripped.exe")
        removed = subprocess.run(["osslsigncode", "remove-signature", "-in", signed,
                                  "-out", stripped], capture_output=True, text=True)
        if removed.returncode != 0:
            found.append(f"osslsigncode remove-signature failed:\n{removed.stdout}"
                         f"{removed.stderr}")
        elif read(stripped) != read(exe):
            found.append(f"{signed} less its signature is not {exe}: a copy of another program")
    return found


def main(argv):
    if len(argv) not in (4, 5):
        raise SystemExit(__doc__)
    found = problems(argv[1], argv[2], argv[3], argv[4] if len(argv) == 5 else "")
    for problem in found:
        print(f"FAIL {problem}")
    if not found:
        print(f"ok   {argv[2]} verifies against {argv[3]} and is {argv[1]} signed")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
