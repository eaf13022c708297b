#!/usr/bin/python3
"""The exe is checked whole before the question, and the program's verdict
on it is the one osslsigncode and pefile give; the bytes checked are the
bytes written, whatever becomes of the file; the exe is never a target.

    release_exe_test.py PROGRAM PINNED PIN_CERT PIN_KEY EXE EXE64

PROGRAM is built without a maker's certificate, PINNED with PIN_CERT (whose
key is PIN_KEY); EXE is the stand-in exe (PE32), EXE64 a 64-bit image
(PE32+) carrying the same payloads. Each exe is signed here with
osslsigncode under throwaway certificates, changed as a download or an
attacker would change it, and judged three ways: osslsigncode verify
(against the signer's certificate), the program (asked, and answered No),
and what the case must come to. A refusal is exit 6 with one line naming
the exe, nothing asked and nothing written; pefile's checksum is the one
the program's line states.
"""

import datetime
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, registry, resources  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.tsa import TimeStampServer  # noqa: E402

PROGRAM, PINNED, PIN_CERT, PIN_KEY, EXE, EXE64 = (os.path.abspath(a) for a in sys.argv[1:7])
del sys.argv[1:7]
EXIT = facts.LINUX_EXIT_CODES
KEY = "HKEY_CURRENT_USER\\" + facts.KEY
ROWS = [("Game/" + ("DLL/" if row["value"] else "") + row["file"], row) for row in facts.PAYLOADS]
SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
RUN_SECONDS = 120
# The verdicts: the program names the signer and asks; it says "not
# signed" and asks; it refuses.
SIGNED, UNSIGNED, REFUSED = "signed", "unsigned", "refused"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, **options)


def make_signer(work, name, subject):
    cert, key = os.path.join(work, f"{name}-cert.pem"), os.path.join(work, f"{name}-key.pem")
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-utf8",
         "-subj", subject, "-keyout", key, "-out", cert])
    return cert, key


def sign(source, target, signer, stamp_url=None):
    cert, key = signer
    if os.path.exists(target):
        os.remove(target)
    run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "PlovikUpdate"] +
        (["-ts", stamp_url] if stamp_url else []) + ["-in", source, "-out", target])
    return target


def table_of(image):
    """The certificate table's offset and size."""
    entry = pefile.PE(data=image, fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY]
    return entry.VirtualAddress, entry.Size


def flipped(image, at):
    changed = bytearray(image)
    changed[at] ^= 0x01
    return bytes(changed)


def payload_at(image, kind):
    """The file offset of the middle of the payload of type `kind`."""
    pe = pefile.PE(data=image)
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if str(entry.name) == kind:
            data = entry.directory.entries[0].directory.entries[0].data.struct
            return pe.get_offset_from_rva(data.OffsetToData) + data.Size // 2
    raise KeyError(kind)


def linker_version_at(image):
    return pefile.PE(data=image, fast_load=True).OPTIONAL_HEADER.get_file_offset() + 2


def certificate_end(image, cert):
    """The file offset just past the certificate (PEM file) where the image's
    signature carries it: its last bytes are its own signature."""
    der = run(["openssl", "x509", "-in", cert, "-outform", "DER"]).stdout
    at = image.index(der)
    return at + len(der)


def second_signature(image):
    """The certificate table's entry twice over, the directory saying so."""
    at, size = table_of(image)
    pe = pefile.PE(data=image + image[at:at + size], fast_load=True)
    pe.OPTIONAL_HEADER.DATA_DIRECTORY[SECURITY].Size = 2 * size
    return bytes(pe.write())


def partial(image, kept=700000):
    """A preallocating download manager's file, cut short: the full size,
    a zero tail."""
    return image[:kept] + bytes(len(image) - kept)


def osslsigncode_verdict(path, cert, stamp_cert=None):
    command = ["osslsigncode", "verify", "-CAfile", cert, "-in", path]
    if stamp_cert:
        command += ["-TSA-CAfile", stamp_cert]
    done = subprocess.run(command, capture_output=True, text=True)
    said = done.stdout + done.stderr
    if "Warning" in said or "Corrupt" in said:
        return REFUSED, said
    if done.returncode == 0 and "Signature verification: ok" in said:
        return SIGNED, said
    if "No signature found" in said:
        return UNSIGNED, said
    return REFUSED, said


def rewrite(path, data):
    """Writes data over the file's first bytes, in place."""
    with open(path, "r+b") as f:
        f.write(data)


def put_old(path):
    if os.path.lexists(path):
        os.remove(path)
    with open(path, "wb") as f:
        f.write(b"old")


class Game(unittest.TestCase):
    """A game install as drive C: and the user's registry as a file."""

    def setUp(self):
        self.scratch = scratch_dir("release-exe")
        self.root = self.scratch.name
        os.makedirs(os.path.join(self.root, "Game", "DLL"))
        self.lay_old()
        self.registry = os.path.join(self.root, "user.reg")
        with open(self.registry, "wb") as f:
            f.write(registry.reg_file([(KEY, {"": "C:\\Game\\", "DLL": "C:\\Game\\DLL"})]))
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("PLOVIK_", "XDG_")) and k != "WINEPREFIX"}
        self.env.update(TZ="Asia/Tokyo", HOME="/nonexistent", PLOVIK_DRIVE_C=self.root,
                        PLOVIK_REGISTRY=self.registry)

    def tearDown(self):
        self.scratch.cleanup()

    def lay_old(self):
        for target, _ in ROWS:
            put_old(os.path.join(self.root, target))

    def target(self, row_index):
        return os.path.join(self.root, ROWS[row_index][0])

    def write(self, name, data):
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def targets(self):
        return [read(os.path.join(self.root, target)) for target, _ in ROWS]

    def verdict(self, program, exe):
        """The program's verdict on exe, answered No: SIGNED or UNSIGNED with
        its Release line, or REFUSED with its one line."""
        done = subprocess.run([program, exe], input=b"n\n", capture_output=True, env=self.env,
                              timeout=RUN_SECONDS, start_new_session=True)
        told = done.stderr.decode("utf-8", "replace")
        if done.returncode == EXIT["package_broken"]:
            self.assertEqual(b"", done.stdout, "nothing asked")
            self.assertEqual(1, len(told.splitlines()), told)
            self.assertTrue(told.startswith(f"{os.path.basename(program)}: {exe}: "), told)
            self.assertEqual([b"old"] * len(ROWS), self.targets(), "nothing written")
            return REFUSED, told
        self.assertEqual(EXIT["answered_no"], done.returncode, told)
        line = told.splitlines()[0]
        self.assertTrue(line.startswith(f"Release: {exe} (file version "), line)
        return (UNSIGNED if line.endswith(", not signed)") else SIGNED), line


class JudgedLikeOsslsigncode(Game):
    def test_verdicts(self):
        signer = make_signer(self.root, "signer", "/O=Trevalune Test/CN=PlovikUpdate test signer")
        with TimeStampServer(self.root) as server:
            signed = read(sign(EXE, os.path.join(self.root, "signed.exe"), signer))
            stamped_path = sign(EXE, os.path.join(self.root, "stamped.exe"), signer, server.url)
            signed64 = read(sign(EXE64, os.path.join(self.root, "signed64.exe"), signer))
        unsigned, unsigned64 = read(EXE), read(EXE64)
        fixed = resources.with_checksum
        at, size = table_of(signed)
        der_size = struct.unpack_from("<I", signed, at)[0] - 8
        vqs, vqs64 = payload_at(signed, "BIN_VQS"), payload_at(signed64, "BIN_VQS")
        cases = [  # (case, the exe's bytes, what it must come to)
            ("signed", signed, SIGNED),
            ("unsigned", unsigned, UNSIGNED),
            ("signed, 64-bit", signed64, SIGNED),
            ("unsigned, 64-bit", unsigned64, UNSIGNED),
            ("partial download of the signed exe", partial(signed), REFUSED),
            ("partial download of the unsigned exe", partial(unsigned), REFUSED),
            ("a payload's byte changed", flipped(signed, vqs), REFUSED),
            ("a payload's byte changed, checksum made good", fixed(flipped(signed, vqs)), REFUSED),
            ("a payload's byte changed, unsigned", flipped(unsigned, vqs), REFUSED),
            ("a payload's byte changed, 64-bit, checksum made good",
             fixed(flipped(signed64, vqs64)), REFUSED),
            ("a header's byte changed", flipped(signed, linker_version_at(signed)), REFUSED),
            ("a header's byte changed, checksum made good",
             fixed(flipped(signed, linker_version_at(signed))), REFUSED),
            ("the certificate table's revision changed", fixed(flipped(signed, at + 5)), REFUSED),
            ("the certificate table's length changed", fixed(flipped(signed, at + 3)), REFUSED),
            ("a byte of the signer's certificate changed", flipped(signed, at + 8 + 300), REFUSED),
            ("a byte of the signer's certificate changed, checksum made good",
             fixed(flipped(signed, at + 8 + 300)), REFUSED),
            ("a byte of the signer's certificate's own signature changed, checksum made good",
             fixed(flipped(signed, certificate_end(signed, signer[0]) - 10)), REFUSED),
            ("a byte of the signature value changed, checksum made good",
             fixed(flipped(signed, at + 8 + der_size - 20)), REFUSED),
            ("a second signature appended", fixed(second_signature(signed)), REFUSED),
            ("bytes after the certificate table", fixed(signed + bytes(8)), REFUSED),
        ]
        # osslsigncode sums whole words only, and leaves a last odd byte out:
        # CheckSumMappedFile (and pefile) count it. pefile alone judges these.
        odd = [("an odd byte appended to the unsigned exe", unsigned + b"\x01", REFUSED),
               ("an odd byte appended to the signed exe", signed + b"\x01", REFUSED)]
        if 8 + der_size < size:
            cases.append(("a byte of the table's padding changed, checksum made good",
                          fixed(flipped(signed, at + size - 1)), SIGNED))
        for case, image, expected in cases + odd:
            with self.subTest(case):
                path = self.write("case.exe", image)
                theirs, their_words = osslsigncode_verdict(path, signer[0])
                if (case, image, expected) in odd:
                    theirs = expected
                ours, our_words = self.verdict(PROGRAM, path)
                self.assertEqual((expected, expected), (theirs, ours),
                                 f"osslsigncode:\n{their_words}\nthe program: {our_words}")
                stated = pefile.PE(data=image, fast_load=True).OPTIONAL_HEADER.CheckSum
                summed = pefile.PE(data=image, fast_load=True).generate_checksum()
                if stated != summed:
                    self.assertIn(f": is damaged or incomplete: its header's checksum is "
                                  f"0x{stated:08X}, its bytes sum to 0x{summed:08X}\n", our_words)
        # The time stamp's time, as osslsigncode reads it.
        _, their_words = osslsigncode_verdict(stamped_path, signer[0], server.cert)
        stamped = re.search(r"Timestamp time: (.*? GMT)", their_words)
        self.assertTrue(stamped, their_words)
        when = datetime.datetime.strptime(stamped.group(1), "%b %d %H:%M:%S %Y %Z")
        _, line = self.verdict(PROGRAM, stamped_path)
        self.assertEqual(f'Release: {stamped_path} (file version 1.0.1.0, signed by "Trevalune '
                         f'Test", time-stamped {when:%Y-%m-%d %H:%M:%S} UTC)', line)

    def test_the_signer_is_named_as_its_certificate_names_it(self):
        cases = [  # (subject, the name the line gives)
            ("/O=Trevalune/CN=Release signing", "Trevalune"),
            ("/CN=Only a common name", "Only a common name"),
            ("/O=トレバルーン株式会社", "トレバルーン株式会社"),
            ("/O=Evil\x1b]0;owned\x07 Corp\u0085", "Evil?]0;owned? Corp?"),
        ]
        for index, (subject, name) in enumerate(cases):
            with self.subTest(subject):
                signer = make_signer(self.root, f"named{index}", subject)
                path = sign(EXE, os.path.join(self.root, "named.exe"), signer)
                _, line = self.verdict(PROGRAM, path)
                self.assertEqual(f'Release: {path} (file version 1.0.1.0, signed by "{name}")',
                                 line)


class Pinned(Game):
    """The program built with a maker's certificate applies only what that
    certificate signed."""

    def test_only_the_makers_certificate(self):
        subject = run(["openssl", "x509", "-in", PIN_CERT, "-noout", "-subject", "-nameopt",
                       "oneline"], text=True).stdout.strip().removeprefix("subject=").strip()
        maker = (PIN_CERT, PIN_KEY)
        other = make_signer(self.root, "other", "/O=Trevalune/CN=another signer")
        # The maker's certificate on another key, self-signed anew: the same
        # name, another certificate.
        same_name = (os.path.join(self.root, "same-name-cert.pem"),
                     os.path.join(self.root, "same-name-key.pem"))
        run(["openssl", "genpkey", "-algorithm", "RSA", "-out", same_name[1]])
        run(["openssl", "x509", "-in", PIN_CERT, "-signkey", same_name[1], "-days", "2",
             "-out", same_name[0]])
        by_maker = sign(EXE, os.path.join(self.root, "maker.exe"), maker)
        cases = [  # (exe, verdict, the line's end)
            (by_maker, SIGNED, f'signed by "PlovikUpdate pinned test maker" with the maker\'s '
                               f'certificate)'),
            (sign(EXE64, os.path.join(self.root, "maker64.exe"), maker), SIGNED,
             "with the maker's certificate)"),
            (EXE, REFUSED, "it is not signed, and this program applies only releases signed "
                           f"with the maker's certificate ({subject})\n"),
            (sign(EXE, os.path.join(self.root, "other.exe"), other), REFUSED,
             f'it is signed by "Trevalune", not with the maker\'s certificate ({subject})\n'),
            (sign(EXE, os.path.join(self.root, "same-name.exe"), same_name), REFUSED,
             f'it is signed by "PlovikUpdate pinned test maker", not with the maker\'s '
             f'certificate ({subject})\n'),
            (self.write("tampered.exe", resources.with_checksum(
                flipped(read(by_maker), payload_at(read(by_maker), "BIN_VQS")))), REFUSED,
             "its bytes are not the ones signed"),
        ]
        for exe, expected, words in cases:
            with self.subTest(exe):
                verdict, said = self.verdict(PINNED, exe)
                self.assertEqual(expected, verdict, said)
                self.assertTrue(said.endswith(words) or words in said, said)


class SameBytesToTheEnd(Game):
    def run_answering_after(self, exe, change, args=()):
        """Starts the program on exe, does change() once it asks, then
        answers Yes."""
        process = subprocess.Popen([PROGRAM, *args, exe], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env,
                                   start_new_session=True)
        told = b""
        deadline = time.monotonic() + RUN_SECONDS
        while b"[y/n] " not in told and time.monotonic() < deadline:
            chunk = os.read(process.stderr.fileno(), 4096)
            if not chunk:
                break
            told += chunk
        self.assertIn(b"[y/n] ", told)
        change()
        out, err = process.communicate(b"y\n", timeout=RUN_SECONDS)
        return process.returncode, out, told + err

    def test_the_exe_changed_while_the_question_waits(self):
        carried = resources.by_type_and_name(resources.of_file(EXE))
        image = read(EXE)
        changes = [
            ("cut to nothing", lambda path: os.truncate(path, 0)),
            ("cut after its headers", lambda path: os.truncate(path, 4096)),
            ("grown", lambda path: os.truncate(path, len(image) * 2)),
            ("rewritten with another release's bytes in place",
             lambda path: rewrite(path, bytes(reversed(image)))),
            ("replaced under its name", lambda path: os.replace(self.write("new.exe", b"MZ"),
                                                                path)),
        ]
        for name, change in changes:
            with self.subTest(name):
                self.lay_old()
                exe = self.write("download.exe", image)
                code, _, told = self.run_answering_after(exe, lambda: change(exe))
                self.assertEqual(EXIT["done"], code, told)
                for (target, row), data in zip(ROWS, self.targets()):
                    self.assertEqual(carried[(row["type"], row["id"])], data, target)

    def test_the_exe_is_never_a_target(self):
        """As Windows refuses to open a running image for writing: the exe
        copied over a target and handed over as that target, or hard-linked
        under a target's name, is written under neither name."""
        image = read(EXE)
        for row_index in range(len(ROWS)):
            for how in ("handed over as the target", "hard-linked as the target"):
                with self.subTest(ROWS[row_index][0], how=how):
                    self.lay_old()
                    target = self.target(row_index)
                    os.remove(target)
                    if how == "handed over as the target":
                        shutil.copy(EXE, target)
                        exe = target
                    else:
                        exe = self.write("PlovikUpdate.exe", image)
                        os.link(exe, target)
                    done = subprocess.run([PROGRAM, "-y", exe], capture_output=True, env=self.env,
                                          timeout=RUN_SECONDS, start_new_session=True)
                    told = done.stderr.decode("utf-8", "replace")
                    self.assertEqual(EXIT["write_failed"], done.returncode, told)
                    windows = "C:\\Game\\" + ("DLL\\" if ROWS[row_index][1]["value"] else "") + \
                        ROWS[row_index][1]["file"]
                    self.assertEqual(f"plovik-update: cannot write {windows} "
                                     f"({os.path.realpath(target)}): Text file busy",
                                     told.splitlines()[-1])
                    self.assertEqual(image, read(exe), "the exe stays whole")
                    for other, data in enumerate(self.targets()):
                        if other < row_index:
                            self.assertNotEqual(b"old", data, "written before")
                        elif other > row_index:
                            self.assertEqual(b"old", data, "not written after")


if __name__ == "__main__":
    unittest.main()
