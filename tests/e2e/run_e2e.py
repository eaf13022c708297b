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

import calendar
import dataclasses
import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import time
from typing import Dict, List, Optional, Tuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import cases, facts, registry, resources, test_game, xvfb  # noqa: E402
from pylib.wine import Wine, dos_path  # noqa: E402

SKIPPED = 77

ICON_STYLES = {"none": 0, "error": 0x10, "question": 0x20, "warning": 0x30, "information": 0x40}
BUTTON_STYLES = {(1,): 0x0, (6, 7): 0x4}  # the buttons' control ids: MB_OK, MB_YESNO

CONFIRM_BOX = facts.BOXES["confirm"]
DONE_BOX = facts.BOXES["done"]
PACKAGE_BROKEN_BOX = facts.BOXES["package_broken"]
WRITE_FAILED_BOX = facts.BOXES["write_failed"]
NOT_INSTALLED_BOX = facts.BOXES["not_installed"]

SCRIPT_ROW, LIB1_ROW, LIB2_ROW = facts.PAYLOADS
OLD_TIME = calendar.timegm((2004, 4, 1, 12, 0, 0))  # the old files' last-write time

KEY = "HKEY_CURRENT_USER\\" + facts.KEY
GAME, LIBRARY = test_game.GAME, test_game.LIBRARY
INSTALL = test_game.targets()
SCRIPT, LIB1, LIB2 = INSTALL
BOTH_VALUES = test_game.values()
# A directory name whose last character (ソ, 0x83 0x5C in code page 932)
# ends in the byte of a backslash.
SO = "C:\\ゲームソ"


def long_game_dir(target_bytes, letter="L"):
    """A directory under C: whose script path is target_bytes long in code page 932.

    Its names are made of letter, padded with "L" where a double-byte
    letter does not fit.
    """
    width = len(letter.encode("cp932"))
    tail = "\\" + SCRIPT_ROW["file"]
    length = target_bytes - len("C:\\") - len(tail)  # the directory's own bytes
    parts = []
    while length > 0:
        size = min(100, length)
        parts.append(letter * (size // width) + "L" * (size % width))
        length -= size + 1  # and the separator before the next part
    directory = "C:\\" + "\\".join(parts)
    assert len((directory + tail).encode("cp932")) == target_bytes, directory
    return directory


def install_in(game, library):
    """The three targets under these directories, mapped to their payloads."""
    return {target: row["type"]
            for target, row in zip(test_game.targets(game, library), facts.PAYLOADS)}


UPDATED = install_in(GAME, LIBRARY)
LONG_259 = long_game_dir(259)
LONG_260 = long_game_dir(260)
# The same lengths in double-byte letters (ソ again): far fewer characters.
WIDE_259 = long_game_dir(259, "ソ")
WIDE_260 = long_game_dir(260, "ソ")
IN_GAME_DIR = install_in(GAME, GAME)
LONG_259_INSTALL = install_in(LONG_259, LIBRARY)
WIDE_259_INSTALL = install_in(WIDE_259, LIBRARY)
SO_INSTALL = install_in(SO, test_game.library_in(SO))
# Values whose last byte is a lead byte of code page 932 with no trail byte,
# as REG_BINARY so that the program reads exactly these bytes: a separator
# joined after 0x83 would make ソ (0x83 0x5C) and name a file beside the
# directory ("C:\Games\プロビックソPLOVIK.vqs", "...\libソBrisel2.dll").
PLOVIK_DIR = "C:\\Games\\プロビック"
LONE_LEAD_GAME = PLOVIK_DIR.encode("cp932") + b"\x83"
LONE_LEAD_LIBRARY = (LIBRARY + "\\lib").encode("cp932") + b"\x83"
# On a Western system (code page 1252) the byte 0xE9 is é, a letter of its own.
CAFE = "C:\\Café"
CAFE_INSTALL = install_in(CAFE, test_game.library_in(CAFE))
JAPANESE, WESTERN = "ja_JP.UTF-8", "en_US.UTF-8"  # ANSI code pages 932 and 1252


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
    # (type, new name): a resource type renamed in a copy of the exe. The
    # new name keeps the type directory sorted, as the lookup requires.
    renamed_type: Optional[Tuple[str, str]] = None
    emulated: bool = False  # also run where a 32-bit program runs under emulation
    locale: str = JAPANESE  # Wine's locale, which gives the ANSI code page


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
             [CONFIRM_BOX, WRITE_FAILED_BOX], {SCRIPT: SCRIPT_ROW["type"]}),
    Scenario("no_dll_value", test_game.values(library=None), INSTALL + list(IN_GAME_DIR), "yes,ok",
             [CONFIRM_BOX, DONE_BOX], IN_GAME_DIR),
    Scenario("dll_trailing_backslash", test_game.values(library=LIBRARY + "\\"), INSTALL,
             "yes,ok", [CONFIRM_BOX, DONE_BOX], UPDATED),
    Scenario("target_259_bytes", test_game.values(game=LONG_259 + "\\"),
             list(LONG_259_INSTALL), "yes,ok", [CONFIRM_BOX, DONE_BOX], LONG_259_INSTALL),
    Scenario("target_260_bytes", test_game.values(game=LONG_260 + "\\"),
             list(install_in(LONG_260, LIBRARY)), "yes,ok",
             [CONFIRM_BOX, WRITE_FAILED_BOX], {}),
    Scenario("target_259_bytes_double_byte", test_game.values(game=WIDE_259 + "\\"),
             list(WIDE_259_INSTALL), "yes,ok", [CONFIRM_BOX, DONE_BOX], WIDE_259_INSTALL),
    Scenario("target_260_bytes_double_byte", test_game.values(game=WIDE_260 + "\\"),
             list(install_in(WIDE_260, LIBRARY)), "yes,ok",
             [CONFIRM_BOX, WRITE_FAILED_BOX], {}),
    Scenario("game_dir_without_backslash", test_game.values(game=GAME), INSTALL, "yes,ok",
             [CONFIRM_BOX, DONE_BOX], UPDATED),
    Scenario("game_dir_ending_in_trail_byte_5c", test_game.values(SO, test_game.library_in(SO)),
             list(SO_INSTALL), "yes,ok", [CONFIRM_BOX, DONE_BOX], SO_INSTALL),
    Scenario("empty_game_dir_value", test_game.values(game=""), INSTALL, "yes,ok",
             [CONFIRM_BOX, NOT_INSTALLED_BOX], {}),
    Scenario("no_game_dir_value", test_game.values(game=None), INSTALL, "yes,ok",
             [CONFIRM_BOX, NOT_INSTALLED_BOX], {}),
    Scenario("empty_dll_value", test_game.values(library=""), INSTALL, "yes,ok",
             [CONFIRM_BOX, WRITE_FAILED_BOX], {SCRIPT: SCRIPT_ROW["type"]}),
    Scenario("library_resource_missing", BOTH_VALUES, INSTALL, "yes,ok",
             [CONFIRM_BOX, PACKAGE_BROKEN_BOX],
             {SCRIPT: SCRIPT_ROW["type"], LIB1: LIB1_ROW["type"]},
             renamed_type=(LIB2_ROW["type"], "BIN_DLL9")),
    Scenario("first_library_resource_missing", BOTH_VALUES, INSTALL, "yes,ok",
             [CONFIRM_BOX, PACKAGE_BROKEN_BOX], {SCRIPT: SCRIPT_ROW["type"]},
             renamed_type=(LIB1_ROW["type"], "BIN_DLL0"), emulated=True),
    Scenario("game_dir_ending_in_lone_lead_byte", test_game.values(game=LONE_LEAD_GAME),
             INSTALL + test_game.targets(game=PLOVIK_DIR)[:1], "yes,ok",
             [CONFIRM_BOX, WRITE_FAILED_BOX], {}, emulated=True),
    Scenario("dll_dir_ending_in_lone_lead_byte", test_game.values(library=LONE_LEAD_LIBRARY),
             INSTALL, "yes,ok", [CONFIRM_BOX, WRITE_FAILED_BOX], {SCRIPT: SCRIPT_ROW["type"]},
             emulated=True),
    Scenario("western_game_dir_ending_in_e_acute",
             test_game.values(CAFE, test_game.library_in(CAFE)),
             list(CAFE_INSTALL), "yes,ok", [CONFIRM_BOX, DONE_BOX], CAFE_INSTALL, locale=WESTERN),
]


def as_shown(text, locale):
    """A text of the program's (code page 932 bytes) as a box shows it under
    locale: read in that locale's ANSI code page, which for 1252 maps its five
    unassigned bytes to the control characters of the same number, as
    Windows does."""
    if locale == JAPANESE:
        return text
    return "".join(bytes([b]).decode("cp1252", errors="ignore") or chr(b)
                   for b in text.encode("cp932"))


# ---- the program's package ------------------------------------------------

def payloads_of(exe):
    """The three payloads as the executable carries them: type -> bytes."""
    carried = resources.by_type_and_name(resources.of_file(exe))
    return {row["type"]: carried[(row["type"], row["id"])] for row in facts.PAYLOADS}


def registry_file(values, locale=JAPANESE):
    """A regedit file that removes the publisher's key and writes the game's
    one, named as the game's installer names it under locale: its ANSI
    bytes, read in that locale's code page."""
    keys = [registry.UNMANAGED_WINDOWS]
    if values is not None:
        keys.append(("HKEY_CURRENT_USER\\" + as_shown(facts.KEY, locale), values))
    return registry.reg_file(keys, removed=[KEY.rsplit("\\", 1)[0]])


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


def stamp_ns(type_name):
    return facts.last_write_utc_seconds(facts.payload(type_name)) * 10**9


def check_boxes(checks, expected, lines, returncode, stderr, locale=JAPANESE):
    checks.equal("boxdriver status", 0, returncode)
    if returncode != 0:
        checks.failures.append("boxdriver said: " + stderr.decode(errors="replace").strip())
    records = [json.loads(line) for line in lines if line.strip()]
    boxes = [r for r in records if "box" in r]
    exits = [r["exit"] for r in records if "exit" in r]
    checks.equal("boxes (text, style)", [(as_shown(text, locale), style) for text, style in expected],
                 [(b["text"], ICON_STYLES.get(b["icon"], -1) |
                   BUTTON_STYLES.get(tuple(sorted(x["id"] for x in b["buttons"])), -1))
                  for b in boxes])
    for number, box in enumerate(boxes, 1):
        checks.equal(f"box {number} caption", as_shown(facts.CAPTION, locale), box["caption"])
        checks.equal(f"box {number} has an owner", False, box["owner"])
    checks.equal("exit code", [0], exits)


def picture_colours(bitmap):
    """(width, height, number of colours) of a BMP file, as netpbm decodes it."""
    decoded = subprocess.run(["bmptopnm", bitmap], check=True, capture_output=True).stdout
    magic, width, height, maximum, pixels = decoded.split(maxsplit=4)
    assert (magic, maximum) == (b"P6", b"255"), decoded[:20]
    width, height = int(width), int(height)
    colours = {pixels[i:i + 3] for i in range(0, width * height * 3, 3)}
    return width, height, len(colours)


def check_pictures(checks, pictures, box_count):
    """The box helper saved one legible picture per box: a box-sized image
    with more than the frame's and the face's few colours."""
    names = sorted(n for n in os.listdir(pictures) if n.endswith(".bmp"))
    checks.equal("pictures", [f"box-{n}.bmp" for n in range(1, box_count + 1)], names)
    for name in names:
        width, height, colours = picture_colours(os.path.join(pictures, name))
        if not (100 <= width <= 1280 and 60 <= height <= 1024 and colours >= 8):
            checks.failures.append(f"{name}: {width}x{height} with {colours} colours")


def check_files(checks, wine, before, after, updated, payloads):
    for target, type_name in updated.items():
        rel = os.path.relpath(wine.host_path(target), wine.drive_c)
        data = payloads[type_name]
        expected = ("file", len(data), stamp_ns(type_name),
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
        f.write(registry_file(scenario.registry, scenario.locale))
    program = exe
    if scenario.renamed_type:
        program = os.path.join(scratch, os.path.basename(exe))
        resources.copy_with_renamed_type(exe, *scenario.renamed_type, program)
    try:
        for target in scenario.frozen:
            complaint = set_frozen(wine.host_path(target), True)
            if complaint:
                return [f"cannot make {target} unwritable where the prefix lives: {complaint}"]
        with xvfb.display() as display:
            try:
                status = wine.regedit(reg_path, display)
                checks.equal("regedit status", 0, status)
                for run in range(1, scenario.runs + 1):
                    pictures = os.path.join(scratch, f"pictures-{run}")
                    os.makedirs(pictures)
                    before = snapshot(wine.drive_c)
                    started = time.monotonic()
                    wait = 600 if wine.emulated else 30
                    helper = [boxdriver, f"--timeout={wait}", "--pictures=" + dos_path(pictures),
                              scenario.answers, dos_path(program)]
                    status, out, err = wine.run(helper, display)
                    if (status, out.strip(), err.strip()) == (1, b"", b"") and \
                            snapshot(wine.drive_c) == before:
                        # Now and then Wine ends with status 1, silent, before
                        # the box helper (whose statuses are others) has run
                        # at all: the exe never started, nothing was written.
                        # A second start judges the run.
                        print(f"run {run}: Wine ended before the box helper ran; started again")
                        wine.stop()
                        status, out, err = wine.run(helper, display)
                    lines = out.decode("utf-8").splitlines()
                    print(f"run {run} ({time.monotonic() - started:.1f} s):")
                    for line in lines:
                        print("  " + line)
                    after = snapshot(wine.drive_c)
                    run_checks = Checks()
                    check_boxes(run_checks, scenario.boxes, lines, status, err, scenario.locale)
                    check_pictures(run_checks, pictures, len(scenario.boxes))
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
    by_name = {s.name: s for s in SCENARIOS}
    args = cases.parse(__doc__, by_name, required=["--exe", "--boxdriver", "--prefix"])
    if args.list:
        return cases.print_list(by_name)

    def wine_in(locale):
        return Wine(args.prefix, [args.exe, args.boxdriver],
                    {"TZ": "Asia/Tokyo", "PLOVIK_WINE_LOCALE": locale})

    wine = wine_in(JAPANESE)
    if not wine.runnable():
        print(f"skipped: this host cannot run {os.path.basename(args.exe)} under Wine "
              "(wine_for_exe names no loader; 32-bit programs need 32-bit x86 support)")
        return SKIPPED
    if wine.emulated:
        slow = [name for name in args.cases if not by_name[name].emulated]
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
    return cases.run_each(
        args.cases, lambda name, scratch: run_scenario(wine_in(by_name[name].locale), by_name[name],
                                                       args.exe, args.boxdriver, payloads, scratch),
        "e2e")


if __name__ == "__main__":
    sys.exit(main())
