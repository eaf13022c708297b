#!/usr/bin/python3
"""With PLOVIK_SIGN_CERT and PLOVIK_SIGN_KEY the build signs a copy of the
updater, PlovikUpdate-signed.exe, and leaves PlovikUpdate.exe unsigned; a
mistake in the signing settings stops the configuration in one line.

    check_signing.py SOURCE_DIR

Makes throwaway self-signed certificates, one with a passphrase-protected
key whose passphrase file was saved on Windows (CRLF), and builds the
win32 preset from scratch with it. Checks with osslsigncode that the
signature verifies against that certificate, that the signed file is the
unsigned one plus the signature and that the manifest lists it; that a
refused configuration and a build which no longer signs leave no signed
copy; that DER files sign; that a local time-stamp server stamps the
signature and an unreachable one fails the build in one line; then that
each mistake in the settings is refused at configure, naming it, as
osslsigncode would fail on it at build.
"""

import errno
import hashlib
import os
import socket
import subprocess
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.tsa import TimeStampServer  # noqa: E402

CHECK_SIGNED_COPY = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "check_signed_copy.py")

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


def signed_copy_problem(unsigned, signed, cert, timestamp=""):
    """What check_signed_copy.py (the package check) finds wrong, or None."""
    result = subprocess.run([sys.executable, CHECK_SIGNED_COPY, unsigned, signed, cert] +
                            ([timestamp] if timestamp else []), capture_output=True, text=True)
    return f"{result.stdout}{result.stderr}" if result.returncode else None


def closed_port():
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def squeezed(text):
    """CMake wraps its messages: compare with runs of white space as one."""
    return " ".join(text.split())


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    source_dir = argv[1]
    failures = []
    with scratch_dir("sign") as work:
        passphrase = os.path.join(work, "passphrase.txt")
        with open(passphrase, "wb") as f:
            f.write(PASSPHRASE.encode() + b"\r\n")
        two_lines = write(os.path.join(work, "two-lines.txt"), PASSPHRASE + "\nsecond line\n")
        wrong = write(os.path.join(work, "wrong.txt"), "battery staple\n")
        # The key is made with a file of Unix line ends, as openssl reads a
        # line: a CR would be part of its passphrase.
        unix = write(os.path.join(work, "passphrase-unix.txt"), PASSPHRASE + "\n")
        cert, key = make_signer(work, "protected", unix)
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
        problem = signed_copy_problem(unsigned, signed, cert)
        if problem:
            failures.append(f"check_signed_copy.py fails a good signed copy:\n{problem}")
        # The package check must fail a signed copy of another program, and
        # one verified against another certificate.
        changed = os.path.join(work, "changed.exe")
        with open(changed, "wb") as f:
            f.write(read(unsigned)[:-1] + bytes([read(unsigned)[-1] ^ 1]))
        if not signed_copy_problem(changed, signed, cert):
            failures.append("check_signed_copy.py passes a signed copy of another program")
        if not signed_copy_problem(unsigned, signed, other_cert):
            failures.append("check_signed_copy.py passes a copy signed with another certificate")
        stripped = os.path.join(work, "stripped.exe")
        run("osslsigncode", "remove-signature", "-in", signed, "-out", stripped)
        if read(stripped) != read(unsigned):
            failures.append("PlovikUpdate-signed.exe less its signature differs from PlovikUpdate.exe")
        digest = hashlib.sha256(read(signed)).hexdigest()
        if f"sha256 {digest}" not in built:
            failures.append(f"the manifest lacks PlovikUpdate-signed.exe's {digest}:\n{built}")

        # A refused configuration leaves neither program.
        result = configure(source_dir, build, dict(signing, PLOVIK_SIGN_KEY=other_key))
        left = [path for path in (unsigned, signed) if os.path.exists(path)]
        if result.returncode == 0 or left:
            failures.append(f"a swapped key: configure exited {result.returncode}, left "
                            f"{left}:\n{result.stdout}{result.stderr}")
        result = configure(source_dir, build, signing)
        run("cmake", "--build", build)

        # Signing off: from then on, the old signed copy must not pass for
        # this build's, even should the build itself not get to the link.
        result = configure(source_dir, build, {})
        if result.returncode != 0 or os.path.exists(signed):
            failures.append("after signing was turned off, PlovikUpdate-signed.exe is still there:"
                            f"\n{result.stdout}{result.stderr}")
        run("cmake", "--build", build)
        if os.path.exists(signed) or certificate_size(unsigned) != 0:
            failures.append("the build without signing made a signed copy or signed the program")

        # DER certificate and key (the key unencrypted, as osslsigncode reads them).
        der_cert, der_key = os.path.join(work, "cert.der"), os.path.join(work, "key.der")
        run("openssl", "x509", "-in", other_cert, "-outform", "DER", "-out", der_cert)
        run("openssl", "pkey", "-in", other_key, "-outform", "DER", "-out", der_key)
        result = configure(source_dir, build, {"PLOVIK_SIGN_CERT": der_cert,
                                               "PLOVIK_SIGN_KEY": der_key})
        built = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
        problem = (f"configure failed:\n{result.stdout}{result.stderr}" if result.returncode else
                   f"build failed:\n{built.stdout}{built.stderr}" if built.returncode else
                   signed_copy_problem(unsigned, signed, der_cert))
        if problem:
            failures.append(f"DER certificate and key: {problem}")

        # Time stamps: from a local server, and an unreachable one.
        with TimeStampServer(work) as server:
            result = configure(source_dir, build,
                               dict(signing, PLOVIK_SIGN_TIMESTAMP_URL=server.url))
            built = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
            problem = (f"configure failed:\n{result.stdout}{result.stderr}" if result.returncode
                       else f"build failed:\n{built.stdout}{built.stderr}" if built.returncode
                       else signed_copy_problem(unsigned, signed, cert, server.url))
            if problem or not server.requests:
                failures.append(f"time stamp from {server.url} ({server.requests} requests): "
                                f"{problem}")
        nobody = f"http://127.0.0.1:{closed_port()}"
        configure(source_dir, build, dict(signing, PLOVIK_SIGN_TIMESTAMP_URL=nobody))
        built = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
        output = built.stdout + built.stderr
        words = (f"{signed} was not made: the time-stamp server {nobody} gave no time stamp "
                 "(Connection refused); the exe was not signed")
        if built.returncode == 0 or words not in output or ":error:" in output or \
                os.path.exists(signed):
            failures.append(f"an unreachable time-stamp server: not one line {words!r}, or a "
                            f"signed copy left:\n{output}")

        missing = os.path.join(work, "no-such-cert.pem")
        bundle = os.path.join(work, "bundle.p12")
        run("openssl", "pkcs12", "-export", "-in", cert, "-inkey", key, "-passin",
            f"file:{two_lines}", "-passout", f"file:{two_lines}", "-out", bundle)
        encrypted_der = os.path.join(work, "encrypted.der")
        run("openssl", "pkcs8", "-topk8", "-in", other_key, "-outform", "DER", "-passout",
            f"file:{two_lines}", "-out", encrypted_der)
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
            ("passphrase file of two lines", dict(signing, PLOVIK_SIGN_PASSPHRASE_FILE=two_lines),
             None, f"PLOVIK_SIGN_PASSPHRASE_FILE: {two_lines}: not the passphrase of {key}: the "
             "file has 2 lines"),
            ("certificate path with a ;", dict(signing, PLOVIK_SIGN_CERT=f"{cert};x"), None,
             f'PLOVIK_SIGN_CERT: {cert};x: a path with a ";", which signing does not take'),
            ("passphrase file that is a folder", dict(signing, PLOVIK_SIGN_PASSPHRASE_FILE=work),
             None, f"PLOVIK_SIGN_PASSPHRASE_FILE: {work}: cannot be read: "
             f"{os.strerror(errno.EISDIR)}"),
            ("PKCS#12 file as the key", dict(signing, PLOVIK_SIGN_KEY=bundle), None,
             f"PLOVIK_SIGN_KEY: {bundle}: a PKCS#12 file, which signing does not take"),
            ("PKCS#12 file as the certificate", dict(signing, PLOVIK_SIGN_CERT=bundle), None,
             f"PLOVIK_SIGN_CERT: {bundle}: a PKCS#12 file, which signing does not take"),
            ("encrypted DER key", {"PLOVIK_SIGN_CERT": other_cert, "PLOVIK_SIGN_KEY": encrypted_der,
                                   "PLOVIK_SIGN_PASSPHRASE_FILE": two_lines}, None,
             f"PLOVIK_SIGN_KEY: {encrypted_der}: an encrypted key in DER, which osslsigncode "
             "cannot read"),
            ("certificate that is a key", {"PLOVIK_SIGN_CERT": other_key,
                                           "PLOVIK_SIGN_KEY": other_key},
             None, f"PLOVIK_SIGN_CERT: {other_key}: not a PEM or DER certificate"),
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
        # Settings that are none of the build's, removed from the cache.
        secret = "hunter2-secret"
        slips = [
            ("-DPLOVIK_SIGNCERT", other_cert, "PLOVIK_SIGNCERT is no setting of this build; "
             "did you mean PLOVIK_SIGN_CERT?"),
            ("-DPLOVIK_SIGN_TIMESTAMP", "http://timestamp.example.com", "PLOVIK_SIGN_TIMESTAMP is "
             "no setting of this build; did you mean PLOVIK_SIGN_TIMESTAMP_URL?"),
            ("-DPLOVIK_SIGN_PASSPHRASE", secret, "PLOVIK_SIGN_PASSPHRASE is no setting of this "
             "build, and has been removed from CMakeCache.txt: a passphrase is never given to "
             "cmake; put it in a file and name that file in PLOVIK_SIGN_PASSPHRASE_FILE"),
        ]
        for option, value, words in slips:
            result = configure(source_dir, build, signing, extra=[f"{option}={value}"])
            output = squeezed(result.stdout + result.stderr)
            with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
                cache = f.read()
            cached = f"\n{option[2:]}:" in cache or (value == secret and secret in cache)
            if result.returncode == 0 or squeezed(words) not in output or cached:
                failures.append(f"{option}: not refused with {words!r}, or still in the cache:\n"
                                f"{output}")
    for failure in failures:
        print(f"FAIL {failure}")
    if not failures:
        print("ok   signed copy verifies and is listed; unsigned image untouched; no stale copy; "
              "each mistake in the settings refused")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
