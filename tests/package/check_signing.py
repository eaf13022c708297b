#!/usr/bin/python3
"""With PLOVIK_SIGN_CERT and PLOVIK_SIGN_KEY the build signs a copy of the
updater, PlovikUpdate-signed.exe, and leaves PlovikUpdate.exe unsigned; a
mistake in the signing settings stops the configuration in one line.

    check_signing.py SOURCE_DIR

Makes throwaway self-signed certificates, one with a passphrase-protected
key, and builds the win32 preset from scratch with it. Checks with
osslsigncode that the signature verifies against that certificate, that
the signed file is the unsigned one plus the signature and that the
manifest lists it; that a build which no longer signs leaves no signed
copy; then that each mistake in the settings is refused, naming it.
"""

import hashlib
import os
import subprocess
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib.scratch import scratch_dir  # noqa: E402

SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
SETTINGS = ("PLOVIK_SIGN_CERT", "PLOVIK_SIGN_KEY", "PLOVIK_SIGN_PASSPHRASE_FILE",
            "PLOVIK_SIGN_TIMESTAMP_URL")
PASSPHRASE = "correct horse 電池"


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True, text=True).stdout


def certificate_size(path):
    return pefile.PE(path, fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY].Size


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def make_signer(work, name, passphrase_file=None):
    cert, key = os.path.join(work, f"{name}-cert.pem"), os.path.join(work, f"{name}-key.pem")
    protect = ["-passout", f"file:{passphrase_file}"] if passphrase_file else ["-nodes"]
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", *protect, "-days", "2",
        "-subj", f"/CN=PlovikUpdate test signer {name}", "-keyout", key, "-out", cert)
    return cert, key


def configure(source_dir, build, values, env=None, extra=()):
    """Configures with every signing setting given (empty where not in values)."""
    options = [f"-D{name}={values.get(name, '')}" for name in SETTINGS]
    return subprocess.run(["cmake", "--preset", "win32", "-B", build, "-DPLOVIK_TESTS=OFF"] +
                          options + list(extra), cwd=source_dir, capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})))


def squeezed(text):
    """CMake wraps its messages: compare with runs of white space as one."""
    return " ".join(text.split())


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    source_dir = argv[1]
    failures = []
    with scratch_dir("sign") as work:
        passphrase = write(os.path.join(work, "passphrase.txt"), PASSPHRASE + "\n")
        wrong = write(os.path.join(work, "wrong.txt"), "battery staple\n")
        cert, key = make_signer(work, "protected", passphrase)
        other_cert, other_key = make_signer(work, "other")
        build = os.path.join(work, "build")
        signing = {"PLOVIK_SIGN_CERT": cert, "PLOVIK_SIGN_KEY": key,
                   "PLOVIK_SIGN_PASSPHRASE_FILE": passphrase}
        result = configure(source_dir, build, signing)
        if result.returncode != 0:
            print(f"FAIL configure with a protected key:\n{result.stdout}{result.stderr}")
            return 1
        built = run("cmake", "--build", build)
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
        digest = hashlib.sha256(read(signed)).hexdigest()
        if f"sha256 {digest}" not in built:
            failures.append(f"the manifest lacks PlovikUpdate-signed.exe's {digest}:\n{built}")

        # Signing off: from then on, the old signed copy must not pass for
        # this build's, even should the build itself not get to the link.
        result = configure(source_dir, build, {})
        if result.returncode != 0 or os.path.exists(signed):
            failures.append("after signing was turned off, PlovikUpdate-signed.exe is still there:"
                            f"\n{result.stdout}{result.stderr}")
        run("cmake", "--build", build)
        if os.path.exists(signed) or certificate_size(unsigned) != 0:
            failures.append("the build without signing made a signed copy or signed the program")

        missing = os.path.join(work, "no-such-cert.pem")
        # case, settings, environment, words the refusal must contain
        cases = [
            ("certificate alone", {"PLOVIK_SIGN_CERT": other_cert}, None,
             "PLOVIK_SIGN_KEY is not set: signing needs PLOVIK_SIGN_CERT and PLOVIK_SIGN_KEY"),
            ("key alone", {"PLOVIK_SIGN_KEY": other_key}, None, "PLOVIK_SIGN_CERT is not set"),
            ("passphrase file alone", {"PLOVIK_SIGN_PASSPHRASE_FILE": passphrase}, None,
             "PLOVIK_SIGN_PASSPHRASE_FILE is set, but nothing is signed"),
            ("settings in the environment", {},
             {"PLOVIK_SIGN_CERT": other_cert, "PLOVIK_SIGN_KEY": other_key},
             "PLOVIK_SIGN_CERT is set in the environment, which the build does not read"),
            ("missing certificate", {"PLOVIK_SIGN_CERT": missing, "PLOVIK_SIGN_KEY": other_key},
             None, f"PLOVIK_SIGN_CERT: {missing}: no such file"),
            ("key of another certificate", {"PLOVIK_SIGN_CERT": cert, "PLOVIK_SIGN_KEY": other_key},
             None, f"PLOVIK_SIGN_KEY: {other_key}: not the key of the certificate {cert}"),
            ("protected key without its passphrase", {"PLOVIK_SIGN_CERT": cert,
                                                      "PLOVIK_SIGN_KEY": key},
             None, f"PLOVIK_SIGN_KEY: {key}: the key is encrypted"),
            ("wrong passphrase", dict(signing, PLOVIK_SIGN_PASSPHRASE_FILE=wrong), None,
             f"PLOVIK_SIGN_PASSPHRASE_FILE: {wrong}: not the passphrase of {key}"),
            ("certificate that is a key", {"PLOVIK_SIGN_CERT": other_key,
                                           "PLOVIK_SIGN_KEY": other_key},
             None, f"PLOVIK_SIGN_CERT: {other_key}: not a PEM certificate"),
            ("time-stamp server that is no web address",
             dict(signing, PLOVIK_SIGN_TIMESTAMP_URL="timestamp.example"), None,
             "PLOVIK_SIGN_TIMESTAMP_URL: timestamp.example: not an http:// or https:// address"),
        ]
        for case, values, env, words in cases:
            result = configure(source_dir, build, values, env)
            output = result.stdout + result.stderr
            if result.returncode == 0 or squeezed(words) not in squeezed(output):
                failures.append(f"{case}: configure did not refuse with {words!r}:\n{output}")
        # A certificate that goes after configuring stops the build at its start.
        gone = os.path.join(work, "gone-cert.pem")
        with open(gone, "wb") as f:
            f.write(read(other_cert))
        configure(source_dir, build, {"PLOVIK_SIGN_CERT": gone, "PLOVIK_SIGN_KEY": other_key})
        os.remove(gone)
        result = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
        words = f"PLOVIK_SIGN_CERT: {gone}: no such file"
        if result.returncode == 0 or words not in squeezed(result.stdout + result.stderr):
            failures.append(f"a certificate gone after configuring: the build did not stop with "
                            f"{words!r}:\n{result.stdout}{result.stderr}")
        result = configure(source_dir, build, {}, extra=[f"-DPLOVIK_SIGNCERT={other_cert}"])
        if result.returncode == 0 or "did you mean PLOVIK_SIGN_CERT?" not in result.stderr:
            failures.append(f"a mistyped setting was not refused:\n{result.stdout}{result.stderr}")
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print("ok   signed copy verifies and is listed; unsigned image untouched; no stale copy; "
              "each mistake in the settings refused")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
