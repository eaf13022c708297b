#!/usr/bin/python3
"""Checks the signing settings before the build relies on them.

    check_signer.py CERT KEY PASSPHRASE_FILE TIMESTAMP_URL

The values of PLOVIK_SIGN_CERT, PLOVIK_SIGN_KEY, PLOVIK_SIGN_PASSPHRASE_FILE
and PLOVIK_SIGN_TIMESTAMP_URL, empty where unset. Signing needs the
certificate and its key together; the other two only go with them. The
certificate and the key may each be PEM or DER, not PKCS#12; an encrypted
key needs a passphrase file, read as osslsigncode reads it: the whole
file, less the line ends at its end, is the passphrase. The key must belong
to the certificate. The first problem is printed as one line naming the
setting; it fails the run. Needs openssl.
"""

import os
import subprocess
import sys

CERT, KEY, PASSPHRASE, TIMESTAMP = ("PLOVIK_SIGN_CERT", "PLOVIK_SIGN_KEY",
                                    "PLOVIK_SIGN_PASSPHRASE_FILE", "PLOVIK_SIGN_TIMESTAMP_URL")


def openssl(command, passphrase=None):
    """openssl's standard output, or None when it fails. The passphrase goes
    through the environment, never on a command line."""
    env = dict(os.environb)
    if passphrase is not None:
        env[b"PLOVIK_SIGN_PASSPHRASE"] = passphrase
    try:
        result = subprocess.run(["openssl"] + command, stdin=subprocess.DEVNULL,
                                capture_output=True, env=env)
    except FileNotFoundError:
        raise SystemExit("the signing settings are checked with openssl, which is not installed")
    return result.stdout.decode("latin-1") if result.returncode == 0 else None


def public_key(command, passphrase=None):
    """The PEM public key openssl prints, or None when it cannot."""
    found = openssl(command, passphrase)
    return found if found and "PUBLIC KEY" in found else None


def der_outline(path):
    """openssl's outline of a DER file, or "" when it is none."""
    return openssl(["asn1parse", "-inform", "DER", "-in", path]) or ""


def is_pkcs12(path):
    """A PKCS#12 file: version 3, then data in PKCS#7's "data" type."""
    lines = der_outline(path).splitlines()[:4]
    return len(lines) == 4 and lines[1].endswith(":03") and lines[3].endswith(":pkcs7-data")


def read_passphrase(path):
    """The passphrase as osslsigncode takes it, and the file's line count."""
    with open(path, "rb") as f:
        data = f.read()
    passphrase = data.rstrip(b"\r\n")
    return passphrase, len(passphrase.splitlines()) or 1


def is_encrypted_der(path):
    """An encrypted PKCS#8 key in DER: the algorithm is a password-based one."""
    lines = der_outline(path).splitlines()[:3]
    return len(lines) == 3 and ":PBE" in lines[2].upper()


def pkcs12_problem(name, path):
    return (f"{name}: {path}: a PKCS#12 file, which signing does not take; give the certificate "
            f"and the key as PEM or DER files (openssl pkcs12 -in {path} -nokeys -out cert.pem; "
            f"openssl pkcs12 -in {path} -nocerts -out key.pem)")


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
        if name not in given:
            continue
        if not os.path.exists(given[name]):
            return f"{name}: {given[name]}: no such file"
        try:
            with open(given[name], "rb"):
                pass
        except OSError as error:
            return f"{name}: {given[name]}: cannot be read: {error.strerror}"
    if TIMESTAMP in given and not given[TIMESTAMP].startswith(("http://", "https://")):
        return f"{TIMESTAMP}: {given[TIMESTAMP]}: not an http:// or https:// address"

    cert, key = given[CERT], given[KEY]
    # openssl reads a PKCS#12 file where osslsigncode does not.
    for name, path in ((CERT, cert), (KEY, key)):
        if is_pkcs12(path):
            return pkcs12_problem(name, path)
    if is_encrypted_der(key):
        return (f"{KEY}: {key}: an encrypted key in DER, which osslsigncode cannot read; give it "
                f"as PEM (openssl pkey -inform DER -in {key} -out key.pem)")
    certified = public_key(["x509", "-in", cert, "-noout", "-pubkey"])
    if not certified:
        return f"{CERT}: {cert}: not a PEM or DER certificate"
    passphrase, lines = read_passphrase(given[PASSPHRASE]) if PASSPHRASE in given else (b"", 0)
    # Never prompt: an encrypted key is read with the passphrase file only.
    held = public_key(["pkey", "-in", key, "-pubout", "-passin", "env:PLOVIK_SIGN_PASSPHRASE"],
                      passphrase)
    if not held:
        with open(key, "rb") as f:
            encrypted = b"ENCRYPTED" in f.read()
        if encrypted and PASSPHRASE not in given:
            return (f"{KEY}: {key}: the key is encrypted; "
                    f"name a file holding its passphrase in {PASSPHRASE}")
        if encrypted and lines > 1:
            return (f"{PASSPHRASE}: {given[PASSPHRASE]}: not the passphrase of {key}: the file "
                    f"has {lines} lines, and the whole file (less the line ends at its end) "
                    "is the passphrase")
        if encrypted:
            return f"{PASSPHRASE}: {given[PASSPHRASE]}: not the passphrase of {key}"
        return f"{KEY}: {key}: not a PEM or DER private key"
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
