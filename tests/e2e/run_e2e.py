#!/usr/bin/python3
"""PlovikUpdate.exe from end to end under Wine.

Each scenario stages a game install in drive C: of a Wine prefix and the
game's key in the user's registry, runs the program under boxdriver.exe on
an Xvfb display (boxdriver reads every message box and answers it), then
checks the boxes, the exit code, the three files (bytes as carried in the
program's resources, last-write times as Japan time) and that nothing else
under drive C: changed.

    run_e2e.py --exe EXE --boxdriver BOXDRIVER --prefix DIR SCENARIO...
    run_e2e.py --list

Exits 0 when every check holds, 1 when one fails, 77 (skipped) when this
host cannot run the programs under Wine. Where 32-bit code runs only under
qemu-user emulation (scripts/with-i386-emulation.sh), a 32-bit program runs
only the scenarios marked for it, with longer waits; box helper, regedit
and the prefix's wineboot run as 64-bit programs all the same.
"""

import argparse
import calendar
import contextlib
import dataclasses
import hashlib
import json
import os
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, Optional, Tuple

import pefile

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
WINE_ENV = os.path.join(HERE, "..", "..", "scripts", "wine-env.sh")

CAPTION = "ＰＬＯＶＩＫアイランド"
CONFIRM = ("修正ファイル ver1.01 に更新します。\n(既にゲーム本体がインストールされている必要があります)"
           "\n\nよろしいですか？\n")
DONE = "更新は完了しました。"
PACKAGE_BROKEN = "エラーが発生しました。\nアップデートプログラムが壊れています。"
WRITE_FAILED = "エラーが発生しました。\nファイルが書き込めません。"
NOT_INSTALLED = "ゲーム本体がインストールされていません。\n\nゲーム本体のインストール後に実行してください。"

MB_OK, MB_YESNO = 0x0, 0x4
MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION = 0x10, 0x30, 0x40
ICON_STYLES = {"none": 0, "error": 0x10, "question": 0x20, "warning": 0x30, "information": 0x40}
BUTTON_STYLES = {(1,): MB_OK, (6, 7): MB_YESNO}  # the buttons' control ids

CONFIRM_BOX = (CONFIRM, MB_YESNO | MB_ICONINFORMATION)
DONE_BOX = (DONE, MB_OK | MB_ICONINFORMATION)
PACKAGE_BROKEN_BOX = (PACKAGE_BROKEN, MB_OK | MB_ICONWARNING)
WRITE_FAILED_BOX = (WRITE_FAILED, MB_OK | MB_ICONWARNING)
NOT_INSTALLED_BOX = (NOT_INSTALLED, MB_OK | MB_ICONERROR)

# Resource type (id in the comment) and the last-write time it gets, Japan time.
STAMPS = {
    "BIN_VQS": (2005, 12, 21, 17, 51, 6),  # 102
    "BIN_DLL1": (2005, 12, 13, 10, 29, 45),  # 103
    "BIN_DLL2": (2005, 12, 9, 14, 28, 26),  # 104
}
RESOURCE_IDS = {"BIN_VQS": 102, "BIN_DLL1": 103, "BIN_DLL2": 104}
JAPAN_OFFSET = 9 * 3600
OLD_TIME = calendar.timegm((2004, 4, 1, 12, 0, 0))  # the old files' last-write time

KEY = r"HKEY_CURRENT_USER\Software\Trevalune\PLOVIKアイランド"
GAME = "C:\\Game"
SCRIPT = GAME + "\\PLOVIK.vqs"
LIB1 = GAME + "\\DLL\\Brisel2.dll"
LIB2 = GAME + "\\DLL\\Ostrel14.dll"
INSTALL = [SCRIPT, LIB1, LIB2]
UPDATED = {SCRIPT: "BIN_VQS", LIB1: "BIN_DLL1", LIB2: "BIN_DLL2"}
BOTH_VALUES = {"": GAME + "\\", "DLL": GAME + "\\DLL"}
# A directory name whose last character (ソ, 0x83 0x5C in code page 932)
# ends in the byte of a backslash.
SO = "C:\\ゲームソ"


def long_game_dir(target_bytes, letter="L"):
    """A directory under C: whose PLOVIK.vqs path is target_bytes long in code page 932.

    Its names are made of letter, padded with "L" where a double-byte
    letter does not fit.
    """
    width = len(letter.encode("cp932"))
    length = target_bytes - len("C:\\") - len("\\PLOVIK.vqs")  # the directory's own bytes
    parts = []
    while length > 0:
        size = min(100, length)
        parts.append(letter * (size // width) + "L" * (size % width))
        length -= size + 1  # and the separator before the next part
    directory = "C:\\" + "\\".join(parts)
    assert len((directory + "\\PLOVIK.vqs").encode("cp932")) == target_bytes, directory
    return directory


LONG_259 = long_game_dir(259)
LONG_260 = long_game_dir(260)
# The same lengths in double-byte letters (ソ again): far fewer characters.
WIDE_259 = long_game_dir(259, "ソ")
WIDE_260 = long_game_dir(260, "ソ")


@dataclasses.dataclass
class Scenario:
    name: str
    # The game key's values (name "" is the default value); None: no key.
    registry: Optional[Dict[str, str]]
    old_files: List[str]  # laid down with their directories
    answers: str
    boxes: List[Tuple[str, int]]  # (text, style) in order
    updated: Dict[str, str]  # target -> resource type it must hold afterwards
    frozen: List[str] = dataclasses.field(default_factory=list)  # made unwritable
    runs: int = 1
    # (resource type, new name of the same length): the type made unfindable
    # in a copy of the exe; the new name must keep the directory's sort order.
    renamed: Optional[Tuple[str, str]] = None
    emulated: bool = False  # also run where a 32-bit program runs under emulation


SCENARIOS = [
    Scenario("all_done", BOTH_VALUES, INSTALL, "yes,ok", [CONFIRM_BOX, DONE_BOX], UPDATED,
             emulated=True),
    Scenario("second_run", BOTH_VALUES, INSTALL, "yes,ok", [CONFIRM_BOX, DONE_BOX], UPDATED,
             runs=2),
    Scenario("answer_no", BOTH_VALUES, INSTALL, "no", [CONFIRM_BOX], {}),
    Scenario("key_missing", None, INSTALL, "yes,ok", [CONFIRM_BOX, NOT_INSTALLED_BOX], {},
             emulated=True),
    Scenario("script_read_only", BOTH_VALUES, INSTALL, "yes,ok", [CONFIRM_BOX, WRITE_FAILED_BOX],
             {}, frozen=[SCRIPT], emulated=True),
    Scenario("library_dir_missing", BOTH_VALUES, [SCRIPT], "yes,ok",
             [CONFIRM_BOX, WRITE_FAILED_BOX], {SCRIPT: "BIN_VQS"}),
    Scenario("no_dll_value", {"": GAME + "\\"},
             INSTALL + [GAME + "\\Brisel2.dll", GAME + "\\Ostrel14.dll"], "yes,ok",
             [CONFIRM_BOX, DONE_BOX],
             {SCRIPT: "BIN_VQS", GAME + "\\Brisel2.dll": "BIN_DLL1",
              GAME + "\\Ostrel14.dll": "BIN_DLL2"}),
    Scenario("dll_trailing_backslash", {"": GAME + "\\", "DLL": GAME + "\\DLL\\"}, INSTALL,
             "yes,ok", [CONFIRM_BOX, DONE_BOX], UPDATED),
    Scenario("target_259_bytes", {"": LONG_259 + "\\", "DLL": GAME + "\\DLL"},
             [LONG_259 + "\\PLOVIK.vqs", LIB1, LIB2], "yes,ok", [CONFIRM_BOX, DONE_BOX],
             {LONG_259 + "\\PLOVIK.vqs": "BIN_VQS", LIB1: "BIN_DLL1", LIB2: "BIN_DLL2"}),
    Scenario("target_260_bytes", {"": LONG_260 + "\\", "DLL": GAME + "\\DLL"},
             [LONG_260 + "\\PLOVIK.vqs", LIB1, LIB2], "yes,ok", [CONFIRM_BOX, WRITE_FAILED_BOX],
             {}),
    Scenario("target_259_bytes_double_byte", {"": WIDE_259 + "\\", "DLL": GAME + "\\DLL"},
             [WIDE_259 + "\\PLOVIK.vqs", LIB1, LIB2], "yes,ok", [CONFIRM_BOX, DONE_BOX],
             {WIDE_259 + "\\PLOVIK.vqs": "BIN_VQS", LIB1: "BIN_DLL1", LIB2: "BIN_DLL2"}),
    Scenario("target_260_bytes_double_byte", {"": WIDE_260 + "\\", "DLL": GAME + "\\DLL"},
             [WIDE_260 + "\\PLOVIK.vqs", LIB1, LIB2], "yes,ok", [CONFIRM_BOX, WRITE_FAILED_BOX],
             {}),
    Scenario("game_dir_without_backslash", {"": GAME, "DLL": GAME + "\\DLL"}, INSTALL, "yes,ok",
             [CONFIRM_BOX, DONE_BOX], UPDATED),
    Scenario("game_dir_ending_in_trail_byte_5c", {"": SO, "DLL": SO + "\\DLL"},
             [SO + "\\PLOVIK.vqs", SO + "\\DLL\\Brisel2.dll", SO + "\\DLL\\Ostrel14.dll"],
             "yes,ok", [CONFIRM_BOX, DONE_BOX],
             {SO + "\\PLOVIK.vqs": "BIN_VQS", SO + "\\DLL\\Brisel2.dll": "BIN_DLL1",
              SO + "\\DLL\\Ostrel14.dll": "BIN_DLL2"}),
    Scenario("empty_game_dir_value", {"": "", "DLL": GAME + "\\DLL"}, INSTALL, "yes,ok",
             [CONFIRM_BOX, NOT_INSTALLED_BOX], {}),
    Scenario("no_game_dir_value", {"DLL": GAME + "\\DLL"}, INSTALL, "yes,ok",
             [CONFIRM_BOX, NOT_INSTALLED_BOX], {}),
    Scenario("empty_dll_value", {"": GAME + "\\", "DLL": ""}, INSTALL, "yes,ok",
             [CONFIRM_BOX, NOT_INSTALLED_BOX], {SCRIPT: "BIN_VQS"}),
    Scenario("library_resource_missing", BOTH_VALUES, INSTALL, "yes,ok",
             [CONFIRM_BOX, PACKAGE_BROKEN_BOX], {SCRIPT: "BIN_VQS", LIB1: "BIN_DLL1"},
             renamed=("BIN_DLL2", "BIN_DLL9")),
    Scenario("first_library_resource_missing", BOTH_VALUES, INSTALL, "yes,ok",
             [CONFIRM_BOX, PACKAGE_BROKEN_BOX], {SCRIPT: "BIN_VQS"},
             renamed=("BIN_DLL1", "BIN_DLL0"), emulated=True),
]


# ---- the program's package ------------------------------------------------

def resource_types(pe):
    return {str(entry.name): entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries if entry.name}


def payloads_of(exe):
    """The three payloads as the executable carries them: type -> bytes."""
    pe = pefile.PE(exe)
    types = resource_types(pe)
    payloads = {}
    for type_name, resource_id in RESOURCE_IDS.items():
        names = [n for n in types[type_name].directory.entries if n.id == resource_id]
        languages = [lang for n in names for lang in n.directory.entries]
        if len(languages) != 1:
            raise SystemExit(f"{exe}: {type_name} {resource_id} has {len(languages)} entries")
        data = languages[0].data.struct
        payloads[type_name] = pe.get_data(data.OffsetToData, data.Size)
    return payloads


def copy_with_renamed_type(exe, type_name, new_name, destination):
    """Copies exe, renaming one resource type so that the program cannot find it.

    The loader searches the directory's names in sorted order: new_name must
    keep that order, and the length of type_name.
    """
    pe = pefile.PE(exe)
    names = sorted(resource_types(pe))
    renamed = sorted(new_name if n == type_name else n for n in names)
    assert len(new_name) == len(type_name) and renamed.index(new_name) == names.index(type_name)
    name = resource_types(pe)[type_name].name
    offset = pe.get_offset_from_rva(name.rva_ptr + 2)  # past the length word
    image = bytearray(pe.__data__)
    encoded = type_name.encode("utf-16-le")
    assert image[offset:offset + len(encoded)] == encoded
    image[offset:offset + len(encoded)] = new_name.encode("utf-16-le")
    with open(destination, "wb") as f:
        f.write(image)


# ---- Wine -------------------------------------------------------------------

def dos_path(host_path):
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


class Wine:
    """Runs Windows programs in one prefix, with wine-env.sh's settings.

    Everything runs with the box helper's loader; the program under test
    is started by the helper, and so by the Wine of its own kind.
    """

    def __init__(self, prefix, exe, helper):
        settings = dict(os.environ, TZ="Asia/Tokyo", PLOVIK_WINE_LOCALE="ja_JP.UTF-8")
        script = ('. "$1"; shift; for exe; do printf "%s\\0" "$(wine_for_exe "$exe")"; done; '
                  'printf "%s\\0" "$(exe_machine "$1")" "$(i386_mode)"; env -0')
        out = subprocess.run(["bash", "-c", script, "-", WINE_ENV, exe, helper], env=settings,
                             check=True, capture_output=True).stdout.decode()
        fields = out.split("\0")
        self.loaders = fields[:2]
        # The program under test's machine; a 32-bit one may run emulated.
        self.machine = fields[2]
        self.emulated = self.machine == "014c" and fields[3] == "emulated"
        self.env = dict(field.split("=", 1) for field in fields[4:] if "=" in field)
        if self.emulated:
            # A crash ends the program at once instead of starting winedbg.
            self.env["WINEDLLOVERRIDES"] += ";winedbg.exe=d"
        self.env["WINEPREFIX"] = os.path.abspath(prefix)
        self.prefix = os.path.abspath(prefix)
        self.drive_c = os.path.join(self.prefix, "drive_c")

    def runnable(self):
        return all(self.loaders)

    def make_prefix(self):
        subprocess.run(["bash", "-c", '. "$1"; wine_prefix_ready "$2" "$3"', "-", WINE_ENV,
                        self.prefix, self.machine], env=self.env, check=True)

    def run(self, args, display, timeout=900):
        """Runs one program to its end: (exit status, stdout bytes, stderr bytes).

        Its output goes to files, not pipes: the processes Wine starts for
        itself inherit them and keep a pipe open for seconds after the
        program has ended.
        """
        env = dict(self.env, DISPLAY=display)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([self.loaders[1]] + args, env=env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return done.returncode, out.read(), err.read()

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True)

    def host_path(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C", windows_path
        return os.path.join(self.drive_c, *[part for part in rest.split("\\") if part])


@contextlib.contextmanager
def xvfb():
    """An Xvfb server of its own on a free display; yields the display name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = b""
        while not number.endswith(b"\n"):
            if not select.select([read_end], [], [], 30)[0]:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended")
            number += chunk
        yield ":" + number.decode().strip()
    finally:
        os.close(read_end)
        server.terminate()
        server.wait()


def registry_file(values):
    """A regedit file that removes the publisher's key and writes the game's one.

    It also makes Wine leave the windows unmanaged: Xvfb runs no window
    manager, and Wine waits two seconds for one to acknowledge every hidden
    managed window, here every message box that closes.
    """
    def quoted(text):
        return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'

    lines = ["Windows Registry Editor Version 5.00", "",
             "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]", '"Managed"="N"', "",
             "[-" + KEY.rsplit("\\", 1)[0] + "]", ""]
    if values is not None:
        lines.append("[" + KEY + "]")
        for name, value in values.items():
            lines.append(("@" if name == "" else quoted(name)) + "=" + quoted(value))
        lines.append("")
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le")


# ---- drive C: -------------------------------------------------------------

SYSTEM_DIRS = {"windows", "users"}


def snapshot(drive_c):
    """Every entry under drive_c but the system directories: path -> what it is."""
    entries = {}
    for root, dirs, files in os.walk(drive_c):
        if root == drive_c:
            dirs[:] = [d for d in dirs if d.lower() not in SYSTEM_DIRS]
        for name in dirs + files:
            path = os.path.join(root, name)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entry = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entry = ("dir", info.st_mtime_ns)
            else:
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                entry = ("file", info.st_size, info.st_mtime_ns, digest)
            entries[os.path.relpath(path, drive_c)] = entry
    return entries


def set_frozen(path, frozen):
    """Makes a file unwritable even for root (chattr +i), or writable again.

    Returns chattr's complaint, empty when it worked.
    """
    done = subprocess.run(["chattr", "+i" if frozen else "-i", path], capture_output=True)
    return done.stderr.decode(errors="replace").strip() or (
        f"chattr exit status {done.returncode}" if done.returncode else "")


def clear_install(wine, top_dirs):
    """Removes the game directories of every scenario, frozen files included."""
    for name in top_dirs:
        path = os.path.join(wine.drive_c, name)
        if os.path.lexists(path):
            subprocess.run(["chattr", "-R", "-i", path], capture_output=True)
            shutil.rmtree(path)


def lay_down(wine, old_files):
    for target in old_files:
        path = wine.host_path(target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"old " + os.path.basename(path).encode() + b"\n")
        os.utime(path, (OLD_TIME, OLD_TIME))


# ---- checks ---------------------------------------------------------------

class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, expected, actual):
        if expected != actual:
            self.failures.append(f"{what}:\n    expected {expected!r}\n    got      {actual!r}")


def japan_time_ns(stamp):
    return (calendar.timegm(stamp) - JAPAN_OFFSET) * 10**9


def check_boxes(checks, expected, lines, returncode, stderr):
    checks.equal("boxdriver status", 0, returncode)
    if returncode != 0:
        checks.failures.append("boxdriver said: " + stderr.decode(errors="replace").strip())
    records = [json.loads(line) for line in lines if line.strip()]
    boxes = [r for r in records if "box" in r]
    exits = [r["exit"] for r in records if "exit" in r]
    checks.equal("boxes (text, style)", expected,
                 [(b["text"], ICON_STYLES.get(b["icon"], -1) |
                   BUTTON_STYLES.get(tuple(sorted(x["id"] for x in b["buttons"])), -1))
                  for b in boxes])
    for number, box in enumerate(boxes, 1):
        checks.equal(f"box {number} caption", CAPTION, box["caption"])
        checks.equal(f"box {number} has an owner", False, box["owner"])
    checks.equal("exit code", [0], exits)


def check_files(checks, wine, before, after, updated, payloads):
    for target, type_name in updated.items():
        rel = os.path.relpath(wine.host_path(target), wine.drive_c)
        data = payloads[type_name]
        expected = ("file", len(data), japan_time_ns(STAMPS[type_name]),
                    hashlib.sha256(data).hexdigest())
        checks.equal(f"{target} (size, mtime ns, sha256)", expected, after.get(rel))
    expected_changes = {os.path.relpath(wine.host_path(t), wine.drive_c) for t in updated}
    changed = sorted(p for p in before.keys() | after.keys()
                     if before.get(p) != after.get(p) and p not in expected_changes)
    checks.equal("other changes under drive_c",
                 [], [(p, before.get(p), after.get(p)) for p in changed])


# ---- scenarios ------------------------------------------------------------

def top_dirs(scenarios):
    return sorted({target.split("\\")[1] for s in scenarios for target in s.old_files})


def run_scenario(wine, scenario, exe, boxdriver, payloads, scratch):
    checks = Checks()
    clear_install(wine, top_dirs(SCENARIOS))
    lay_down(wine, scenario.old_files)
    reg_path = os.path.join(scratch, "stage.reg")
    with open(reg_path, "wb") as f:
        f.write(registry_file(scenario.registry))
    program = exe
    if scenario.renamed:
        program = os.path.join(scratch, os.path.basename(exe))
        copy_with_renamed_type(exe, *scenario.renamed, program)
    try:
        for target in scenario.frozen:
            complaint = set_frozen(wine.host_path(target), True)
            if complaint:
                return [f"cannot make {target} unwritable where the prefix lives: {complaint}"]
        with xvfb() as display:
            try:
                status, _, _ = wine.run(["regedit", "/s", dos_path(reg_path)], display)
                checks.equal("regedit status", 0, status)
                for run in range(1, scenario.runs + 1):
                    before = snapshot(wine.drive_c)
                    started = time.monotonic()
                    wait = 600 if wine.emulated else 90
                    status, out, err = wine.run(
                        [boxdriver, f"--timeout={wait}", scenario.answers, dos_path(program)],
                        display)
                    lines = out.decode("utf-8").splitlines()
                    print(f"run {run} ({time.monotonic() - started:.1f} s):")
                    for line in lines:
                        print("  " + line)
                    after = snapshot(wine.drive_c)
                    run_checks = Checks()
                    check_boxes(run_checks, scenario.boxes, lines, status, err)
                    check_files(run_checks, wine, before, after, scenario.updated, payloads)
                    checks.failures += [f"run {run}: {f}" for f in run_checks.failures]
            finally:
                wine.stop()
    finally:
        for target in scenario.frozen:
            set_frozen(wine.host_path(target), False)
        clear_install(wine, top_dirs(SCENARIOS))
    return checks.failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe")
    parser.add_argument("--boxdriver")
    parser.add_argument("--prefix")
    parser.add_argument("--list", action="store_true", help="print the scenario names")
    parser.add_argument("scenarios", nargs="*")
    args = parser.parse_args()
    by_name = {s.name: s for s in SCENARIOS}
    if args.list:
        print(";".join(by_name), end="")
        return 0
    if not (args.exe and args.boxdriver and args.prefix and args.scenarios):
        parser.error("--exe, --boxdriver, --prefix and at least one scenario are needed")
    unknown = [name for name in args.scenarios if name not in by_name]
    if unknown:
        parser.error("unknown scenarios: " + ", ".join(unknown))

    wine = Wine(args.prefix, args.exe, args.boxdriver)
    if not wine.runnable():
        print(f"skipped: this host cannot run {os.path.basename(args.exe)} under Wine "
              "(wine_for_exe names no loader; 32-bit programs need 32-bit x86 support)")
        return SKIPPED
    if wine.emulated:
        slow = [name for name in args.scenarios if not by_name[name].emulated]
        if slow:
            print(f"skipped: {', '.join(slow)}: {os.path.basename(args.exe)} would run under "
                  "qemu-i386 emulation, too slow for every scenario here; the 64-bit build "
                  "runs them")
            return SKIPPED
    payloads = payloads_of(args.exe)
    started = time.monotonic()
    wine.make_prefix()
    print(f"prefix {wine.prefix} ready after {time.monotonic() - started:.1f} s")
    wine.stop()

    failed = []
    for name in args.scenarios:
        print(f"=== {name}")
        started = time.monotonic()
        with tempfile.TemporaryDirectory(prefix="plovik-e2e-") as scratch:
            failures = run_scenario(wine, by_name[name], args.exe, args.boxdriver, payloads,
                                    scratch)
        for failure in failures:
            print("FAIL " + failure)
        print(f"--- {name}: {'FAILED' if failures else 'passed'} "
              f"({time.monotonic() - started:.1f} s)")
        if failures:
            failed.append(name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
