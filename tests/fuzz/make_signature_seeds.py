#!/usr/bin/python3
"""The seeds of signature_fuzz: the certificate tables osslsigncode writes
when it signs BASE, with and without a time stamp (from a time-stamp server
of our own on 127.0.0.1), and a certificate that signed none of them.

    make_signature_seeds.py BASE OUT_DIR OTHER_CERT
"""

import os
import subprocess
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.tsa import TimeStampServer  # noqa: E402

SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]


def signer(work, name):
    cert, key = os.path.join(work, f"{name}-cert.pem"), os.path.join(work, f"{name}-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "36500",
                    "-subj", f"/O=PlovikUpdate fuzz {name}/CN=fuzz", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return cert, key


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    base, out, other = argv[1:]
    os.makedirs(out, exist_ok=True)
    with scratch_dir("signature-seeds") as work:
        cert, key = signer(work, "signer")
        os.replace(signer(work, "other")[0], other)
        with TimeStampServer(work) as server:
            for name, stamp in (("signed", []), ("time-stamped", ["-ts", server.url])):
                signed = os.path.join(work, f"{name}.dll")
                subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "fuzz"] +
                               stamp + ["-in", base, "-out", signed], check=True,
                               capture_output=True)
                with open(signed, "rb") as f:
                    image = f.read()
                entry = pefile.PE(data=image, fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[
                    SECURITY]
                with open(os.path.join(out, name), "wb") as f:
                    f.write(image[entry.VirtualAddress:entry.VirtualAddress + entry.Size])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
