#!/usr/bin/python3
"""Checks the signing settings before the build relies on them.

    check_signer.py CERT KEY PASSPHRASE_FILE TIMESTAMP_URL

The values of PLOVIK_SIGN_CERT, PLOVIK_SIGN_KEY, PLOVIK_SIGN_PASSPHRASE_FILE
and PLOVIK_SIGN_TIMESTAMP_URL, empty where unset. Signing needs the
certificate and its key together; the other two only go with them. The
certificate must be PEM, the key PEM (encrypted only with a passphrase
file) and the key must belong to the certificate. The first problem is
printed as one line naming the setting; it fails the run. Needs openssl.
"""

import os
import subprocess
import sys

CERT, KEY, PASSPHRASE, TIMESTAMP = ("PLOVIK_SIGN_CERT", "PLOVIK_SIGN_KEY",
                                    "PLOVIK_SIGN_PASSPHRASE_FILE", "PLOVIK_SIGN_TIMESTAMP_URL")


def public_key(command):
    """The PEM public key openssl prints, or None when it cannot."""
    try:
        result = subprocess.run(["openssl"] + command, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True)
    except FileNotFoundError:
        raise SystemExit("the signing settings are checked with openssl, which is not installed")
    return result.stdout if result.returncode == 0 and "PUBLIC KEY" in result.stdout else None


def problem(settings):
    given = {name: value for name, value in settings.items() if value}
    if not given:
        return None
    if CERT not in given and KEY not in given:
        return f"{next(iter(given))} is set, but nothing is signed without {CERT} and {KEY}"
    if CERT not in given or KEY not in given:
        lack = KEY if CERT in given else CERT
        return f"{lack} is not set: signing needs {CERT} and {KEY} together"
    for name in (CERT, KEY, PASSPHRASE):
        if name in given and not os.path.isfile(given[name]):
            return f"{name}: {given[name]}: no such file"
    if TIMESTAMP in given and not given[TIMESTAMP].startswith(("http://", "https://")):
        return f"{TIMESTAMP}: {given[TIMESTAMP]}: not an http:// or https:// address"

    cert, key = given[CERT], given[KEY]
    certified = public_key(["x509", "-in", cert, "-noout", "-pubkey"])
    if not certified:
        return f"{CERT}: {cert}: not a PEM certificate"
    # Never prompt: an encrypted key is read with the passphrase file only.
    passphrase = f"file:{given[PASSPHRASE]}" if PASSPHRASE in given else "pass:"
    held = public_key(["pkey", "-in", key, "-pubout", "-passin", passphrase])
    if not held:
        with open(key, "rb") as f:
            encrypted = b"ENCRYPTED" in f.read()
        if encrypted and PASSPHRASE not in given:
            return (f"{KEY}: {key}: the key is encrypted; "
                    f"name a file holding its passphrase in {PASSPHRASE}")
        if encrypted:
            return f"{PASSPHRASE}: {given[PASSPHRASE]}: not the passphrase of {key}"
        return f"{KEY}: {key}: not a PEM private key"
    if held != certified:
        return f"{KEY}: {key}: not the key of the certificate {cert}"
    return None


def main(argv):
    if len(argv) != 5:
        raise SystemExit(__doc__)
    found = problem(dict(zip((CERT, KEY, PASSPHRASE, TIMESTAMP), argv[1:])))
    if found:
        print(found, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
