#!/usr/bin/python3
"""The Linux program against PlovikUpdate.exe under Wine, on the same prefix.

Each case stages game directories in drive C: of a Wine prefix and has
Wine's own regedit write the game's key (Wine saves it to the prefix's
user.reg). The Linux program, handed the same exe, then updates the prefix
directly (WINEPREFIX, or for some cases PLOVIK_REGISTRY and PLOVIK_DRIVE_C
naming the same user.reg and drive_c; no Wine process); its result is set aside and a copy
of the staged game directories is put back, which the exe then updates under
Wine with the box helper answering. Both run from the same working
directory: in drive_c, below it, or outside every drive (the prefix's Z:
link removed for the case). The two resulting trees (names, kinds, bytes,
last-write times) and the two programs' boxes must be the same; the exe
exits 0 and the Linux program with the code of the outcome both showed.

    differential.py --exe EXE --boxdriver BOXDRIVER --linux-program PROGRAM --prefix DIR CASE...
    differential.py --list

Exits 0 when every case agrees, 1 when one does not (or the Linux program
is missing), 77 (skipped) when this host cannot run the exe under Wine.
"""

import contextlib
import dataclasses
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
from typing import Dict, List, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from pylib import cases, facts, registry, said, test_game, xvfb  # noqa: E402
from pylib.wine import Wine, dos_path  # noqa: E402
import run_e2e as e2e  # noqa: E402  (the scenarios' styles, old time and checks)

FILES = [row["file"] for row in facts.PAYLOADS]  # the script file, then the libraries
GAME_DIR, LIBRARY = test_game.GAME, test_game.LIBRARY
GAME = test_game.files()  # the install's files under drive C:
BOTH = test_game.values()
values = test_game.values
# ソ (0x83 0x5C) and 表 (0x95 0x5C) end in the byte of a backslash.
SO = "ゲームソ"
SO_DIRS = ("C:\\" + SO, "C:\\" + SO + "\\表示")
LINUX_BOX = re.compile(r"\[MessageBox\] caption=(.*?) style=0x([0-9a-fA-F]+)\n(.*?)\n\[/MessageBox\]",
                       re.S)


@dataclasses.dataclass
class Case:
    name: str
    registry: Optional[Dict[str, str]]  # the game key's values; None: no key
    files: List[str]  # old files under drive C:, '/'-separated
    dirs: List[str] = dataclasses.field(default_factory=list)  # directories, e.g. in a file's place
    # Lines put into user.reg after the game key's line, once Wine has saved it.
    extra_lines: List[str] = dataclasses.field(default_factory=list)
    at_end: bool = False  # the extra lines go at the end of the file instead
    # Where both programs run: under drive_c ('/'-separated), or None for a
    # directory outside every drive.
    cwd: Optional[str] = ""
    own_variables: bool = False  # the Linux program gets PLOVIK_REGISTRY and PLOVIK_DRIVE_C


CASES = [
    Case("both_values", BOTH, GAME),
    Case("no_trailing_backslash", values(game=GAME_DIR), GAME),
    Case("trailing_backslashes", values(GAME_DIR + "\\\\", LIBRARY + "\\"), GAME),
    Case("double_byte_names_ending_in_5c", values(SO_DIRS[0] + "\\", SO_DIRS[1]),
         test_game.files(*SO_DIRS)),
    Case("letter_case_differs", values("c:\\GAME\\", "C:\\game\\dll"), GAME),
    Case("wide_greek_cyrillic_case_differs",
         values("C:\\ＰＬＯＶＩＫ\\", "C:\\ｐｌｏｖｉｋ\\ΩЖ"),
         test_game.files("C:\\ｐｌｏｖｉｋ", "C:\\ｐｌｏｖｉｋ\\ωж")),
    Case("no_dll_value", values(library=None), test_game.files(library=GAME_DIR)),
    Case("no_default_value", values(game=None), GAME),
    Case("no_key", None, GAME),
    Case("empty_values", values("", ""), GAME),
    Case("library_dir_missing", BOTH, GAME[:1]),
    Case("directory_in_place_of_the_script", BOTH, GAME[1:], dirs=GAME[:1]),
    Case("directory_in_place_of_a_library", BOTH, [GAME[0], GAME[2]], dirs=GAME[1:2]),
    Case("unmapped_drive", values(library="Q" + LIBRARY[1:]), GAME),
    Case("rooted_paths", values(GAME_DIR[2:] + "\\", LIBRARY[2:]), GAME),
    Case("dot_dot_above_the_root", values("C:\\..\\..\\Game\\", "C:\\Game\\..\\..\\Game\\DLL"),
         GAME),
    Case("unc_path", values(library="\\\\server\\share\\Game\\DLL"), GAME),
    # Device paths: "\\?\" hands the rest to the file system as it stands,
    # "\\.\" (and either with '/') is first made whole like any path.
    Case("device_paths", values("\\\\?\\C:\\Game\\", "\\\\.\\c:\\game\\dll"), GAME),
    Case("device_paths_with_slashes", values("//?/C:/Game/", "//./C:/Game/DLL"), GAME),
    Case("verbatim_device_path_with_dot_dot", values(game="\\\\?\\C:\\Game\\..\\Game\\"), GAME),
    Case("verbatim_device_path_with_a_trailing_dot", values(library="\\\\?\\C:\\Game\\DLL."),
         GAME),
    Case("verbatim_device_path_with_a_slash", values(game="\\\\?\\C:\\Game/"), GAME),
    Case("device_path_above_its_drive", values(game="\\\\.\\C:\\..\\Game\\"), GAME),
    # The volume's path and a library's name make a path at drive C:'s root.
    Case("device_path_of_a_volume", values(library="\\\\.\\C:"), GAME[:1] + FILES[1:]),
] + [
    # A name with a character Win32 forbids, though the host directory has
    # it: Wine refuses it. It lets ':' pass (it keeps no streams).
    Case("forbidden_character_" + label,
         values(f"C:\\PLO{char}\\", test_game.library_in(f"C:\\PLO{char}")),
         test_game.files(f"C:\\PLO{char}", test_game.library_in(f"C:\\PLO{char}")))
    for label, char in [("star", "*"), ("question_mark", "?"), ("less_than", "<"),
                        ("greater_than", ">"), ("quote", '"'), ("bar", "|"), ("colon", ":"),
                        ("control", "\x01")]
] + [
    # Relative values start at the current directory; ".." stops at its
    # drive's root.
    Case("relative_values_inside_drive_c", values("..\\", "."), GAME,
         cwd=test_game.on_drive_c(LIBRARY)),
    Case("relative_values_above_the_root",
         values("..\\..\\..\\..\\..\\..\\Game\\", "..\\..\\..\\..\\Game\\DLL"), GAME,
         cwd=test_game.on_drive_c(GAME_DIR)),
    Case("relative_values_outside_every_drive", values("Game\\", "Game\\DLL"), GAME, cwd=None),
    # Rooted values from there lie on no drive either.
    Case("rooted_values_outside_every_drive", values("\\Game\\", "\\Game\\DLL"), GAME, cwd=None),
    # Win32 drops trailing dots from every name, and trailing spaces from a
    # path's last name only.
    Case("trailing_dots", values("C:\\Game.\\", "C:\\Game..\\DLL."), GAME),
    Case("trailing_space_in_a_directory", values(library=LIBRARY + " "), GAME),
    Case("letter_case_differs_under_drive_variables", values("c:\\GAME\\", "C:\\game\\dll"),
         GAME, own_variables=True),
    # Values ending in a lone lead byte (REG_BINARY): no row of theirs writes.
    Case("game_dir_ending_in_lone_lead_byte", values(game=e2e.LONE_LEAD_GAME),
         GAME + test_game.files(game=e2e.PLOVIK_DIR)[:1]),
    Case("dll_dir_ending_in_lone_lead_byte", values(library=e2e.LONE_LEAD_LIBRARY), GAME),
    # Lines that Wine does not read: a malformed value still makes a value
    # of its name, without data, and so empties an earlier one.
    Case("user_reg_malformed_new_value", values(library=None),
         GAME + test_game.files(library=GAME_DIR)[1:],
         extra_lines=["garbage line", '"DLL"="C:\\\\Game\\\\DLL', "[Software\\\\Unclosed"]),
    Case("user_reg_malformed_known_value", BOTH, GAME,
         extra_lines=[f"[{registry.GAME_KEY_IN_USER_REG}] 1",
                      '"DLL"=text:"C:\\\\Elsewhere"', '"DLL"="C:\\\\Elsewhere'],
         at_end=True),
]


def top_dirs(cases):
    return sorted({path.split("/")[0] for c in cases for path in c.files + c.dirs})


def clear(drive_c, tops):
    for name in tops:
        path = os.path.join(drive_c, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)


def stage(drive_c, case):
    for path in case.dirs:
        os.makedirs(os.path.join(drive_c, path), exist_ok=True)
    for path in case.files:
        host = os.path.join(drive_c, path)
        os.makedirs(os.path.dirname(host), exist_ok=True)
        with open(host, "wb") as f:
            f.write(b"old " + os.path.basename(path).encode() + b"\n")
        os.utime(host, ns=(e2e.OLD_TIME * 10**9, e2e.OLD_TIME * 10**9))


def copy_tops(source, destination, tops):
    for name in tops:
        path = os.path.join(source, name)
        if os.path.isdir(path):
            shutil.copytree(path, os.path.join(destination, name),
                            copy_function=shutil.copy2, symlinks=True)
        elif os.path.lexists(path):
            shutil.copy2(path, os.path.join(destination, name))


def file_entry(path):
    with open(path, "rb") as data:
        digest = hashlib.sha256(data.read()).hexdigest()
    info = os.lstat(path)
    return ("file", info.st_size, info.st_mtime_ns, digest)


def tree(drive_c, tops):
    """Every entry of the game directories (and files at drive C:'s root): path
    -> kind, and for files size, mtime, digest."""
    entries = {}
    for name in tops:
        top = os.path.join(drive_c, name)
        if not os.path.lexists(top):
            continue
        if not os.path.isdir(top):
            entries[name] = file_entry(top)
            continue
        entries[name] = ("dir",)
        for root, dirs, files in os.walk(top):
            for d in dirs:
                entries[os.path.relpath(os.path.join(root, d), drive_c)] = ("dir",)
            for f in files:
                path = os.path.join(root, f)
                entries[os.path.relpath(path, drive_c)] = file_entry(path)
    return entries


def add_user_reg_lines(prefix, lines, at_end):
    path = os.path.join(prefix, "user.reg")
    with open(path, encoding="ascii") as f:
        text = f.read().split("\n")
    key = f"[{registry.GAME_KEY_IN_USER_REG}]"
    at = len(text) if at_end else next(i for i, l in enumerate(text) if l.startswith(key)) + 1
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(text[:at] + lines + text[at:]))


def wine_boxes(lines):
    records = [json.loads(line) for line in lines if line.strip()]
    boxes = [(b["caption"], e2e.ICON_STYLES.get(b["icon"], -1) |
              e2e.BUTTON_STYLES.get(tuple(sorted(x["id"] for x in b["buttons"])), -1), b["text"])
             for b in records if "box" in b]
    return boxes, [r["exit"] for r in records if "exit" in r]


def write_registry(wine, case, scratch, display):
    """Has Wine's regedit write the key; Wine saves user.reg when its server ends."""
    reg_path = os.path.join(scratch, "case.reg")
    with open(reg_path, "wb") as f:
        f.write(e2e.registry_file(case.registry))
    try:
        status = wine.regedit(reg_path, display)
    finally:
        wine.stop()
    if status != 0:
        return f"regedit exit status {status}"
    with open(os.path.join(wine.prefix, "user.reg"), encoding="ascii") as f:
        # Wine's own spelling of the key judges the tests' one.
        saved = f"\n[{registry.GAME_KEY_IN_USER_REG}] " in f.read()
    if saved != (case.registry is not None):
        return f"user.reg {'lacks' if case.registry is not None else 'still has'} the game key"
    if case.extra_lines:
        add_user_reg_lines(wine.prefix, case.extra_lines, case.at_end)
    return ""


def run_linux(program, exe, prefix, own_variables):
    """(boxes, [exit code], standard error but for the lines before the
    question, those lines)"""
    env = {k: v for k, v in os.environ.items() if not k.startswith("PLOVIK_") and k != "WINEPREFIX"}
    env["TZ"] = "Asia/Tokyo"
    if own_variables:
        env.update(PLOVIK_REGISTRY=os.path.join(prefix, "user.reg"),
                   PLOVIK_DRIVE_C=os.path.join(prefix, "drive_c"))
    else:
        env["WINEPREFIX"] = prefix
    # Well under a second, and up to 8 s more should the prefix's server
    # linger; the limit only catches a hang, however busy the machine. In a
    # session of its own it has no terminal, and asks on standard error.
    done = subprocess.run([program, exe], input=b"y\n", env=env, capture_output=True, timeout=128,
                          start_new_session=True)
    boxes = [(c, int(s, 16), t) for c, s, t in LINUX_BOX.findall(done.stdout.decode("utf-8"))]
    told = said.PREAMBLE.findall(done.stderr.decode("utf-8"))
    told = told[0].splitlines(keepends=True) if told else []
    return boxes, [done.returncode], said.own_lines(done.stderr), told


@contextlib.contextmanager
def case_directory(wine, case, scratch):
    """The case's working directory; outside every drive, the prefix's Z:
    link (to /) is put aside meanwhile."""
    if case.cwd is not None:
        with contextlib.chdir(os.path.join(wine.drive_c, case.cwd)):
            yield
        return
    link = os.path.join(wine.prefix, "dosdevices", "z:")
    target = os.readlink(link) if os.path.islink(link) else None
    if target is not None:
        os.remove(link)
    try:
        with contextlib.chdir(scratch):
            yield
    finally:
        if target is not None:
            os.symlink(target, link)


# The box helper's exit status when it could not start the program.
BOXDRIVER_NOT_STARTED = 3

PROGRAMS_DIR = "plovik-programs"  # under drive_c, apart from the game's directories


def programs_on_a_drive(wine, case, boxdriver, exe):
    """The box helper and the exe's DOS path. Without the Z: link they are
    copied to drive C:, where Wine can still find them."""
    if case.cwd is not None:
        return boxdriver, dos_path(exe)
    directory = os.path.join(wine.drive_c, PROGRAMS_DIR)
    os.makedirs(directory, exist_ok=True)
    copies = [shutil.copy(path, directory) for path in (boxdriver, exe)]
    wine.loaders[copies[0]] = wine.loaders[boxdriver]
    return copies[0], "C:\\" + PROGRAMS_DIR + "\\" + os.path.basename(exe)


def outcome_of(boxes):
    """The outcome the boxes show: a name of facts.LINUX_EXIT_CODES."""
    outcomes = {(text, style): name for name, (text, style) in facts.BOXES.items()}
    shown = [outcomes.get((text, style)) for _, style, text in boxes]
    if shown == ["confirm"]:
        return "answered_no"
    return shown[-1] if len(shown) == 2 and shown[0] == "confirm" else None


def run_case(wine, case, exe, boxdriver, program, scratch):
    tops = top_dirs(CASES)
    drive_c = wine.drive_c
    clear(drive_c, tops)
    stage(drive_c, case)
    staged = os.path.join(scratch, "staged")
    os.makedirs(staged)
    copy_tops(drive_c, staged, tops)
    failures = []
    try:
        with xvfb.display() as display:
            problem = write_registry(wine, case, scratch, display)
            if problem:
                return [problem]
            with case_directory(wine, case, scratch):
                linux_boxes, linux_exit, linux_err, told = run_linux(
                    program, exe, wine.prefix, case.own_variables)
            linux_tree = tree(drive_c, tops)
            clear(drive_c, tops)
            copy_tops(staged, drive_c, tops)
            try:
                with case_directory(wine, case, scratch):
                    runner, target = programs_on_a_drive(wine, case, boxdriver, exe)
                    status, out, err = wine.run([runner, "--timeout=30", "yes,ok", target],
                                                display)
                    if status == BOXDRIVER_NOT_STARTED and case.cwd is None:
                        # From outside every drive, a fresh Wine now and then
                        # fails to start the child at all (error 1359) before
                        # any of the exe runs; a second start shows the run.
                        print(f"  retried: {err.decode(errors='replace').strip()}")
                        wine.stop()
                        status, out, err = wine.run(
                            [runner, "--timeout=30", "yes,ok", target], display)
            finally:
                wine.stop()
                shutil.rmtree(os.path.join(drive_c, PROGRAMS_DIR), ignore_errors=True)
            if status != 0:
                failures.append(f"boxdriver status {status}: {err.decode(errors='replace')}")
            boxes, exits = wine_boxes(out.decode("utf-8").splitlines())
            exe_tree = tree(drive_c, tops)
        print("  boxes: " + " | ".join(f"0x{s:02x} {t!r}" for _, s, t in boxes))
        checks = e2e.Checks()
        checks.equal("boxes (caption, style, text): exe, Linux program", boxes, linux_boxes)
        checks.equal("the exe's exit code", [0], exits)
        outcome = outcome_of(boxes)
        print(f"  outcome: {outcome}")
        checks.equal(f"the Linux program's exit code ({outcome})",
                     [facts.LINUX_EXIT_CODES.get(outcome)], linux_exit)
        # Before the question, the exe and what the run updates.
        game = (f"drive C: {wine.drive_c} (PLOVIK_DRIVE_C)" if case.own_variables
                else f"the Wine prefix {wine.prefix}")
        checks.equal("Linux program's lines before the question",
                     [f"Release: {exe} (file version ", f"Game: {game}\n"],
                     [line[:len(f"Release: {exe} (file version ")] for line in told[:1]] +
                     told[1:])
        # One line naming the file or the value when the update failed there.
        named = outcome in ("write_failed", "not_installed")
        checks.equal("Linux program's standard error: lines", 1 if named else 0,
                     len(linux_err.splitlines()))
        if named:
            checks.equal("Linux program's standard error: its name", True,
                         linux_err.startswith("plovik-update: "))
        for path in sorted(exe_tree.keys() | linux_tree.keys()):
            checks.equal(f"{path}: exe, Linux program", exe_tree.get(path), linux_tree.get(path))
        changed = sorted(p for p in exe_tree if exe_tree[p] != tree(staged, tops).get(p))
        print("  changed by both: " + (", ".join(changed) or "nothing"))
        failures += checks.failures
    finally:
        clear(drive_c, tops)
    return failures


def main():
    by_name = {c.name: c for c in CASES}
    args = cases.parse(__doc__, by_name, required=["--exe", "--boxdriver", "--prefix"],
                       optional=["--linux-program"])
    if args.list:
        return cases.print_list(by_name)

    wine = Wine(args.prefix, [args.exe, args.boxdriver], {"TZ": "Asia/Tokyo"})
    if not wine.runnable():
        print(f"skipped: this host cannot run {os.path.basename(args.exe)} under Wine")
        return e2e.SKIPPED
    if wine.emulated:
        print(f"skipped: {os.path.basename(args.exe)} would run under qemu-i386 emulation, too "
              "slow for these cases here; the 64-bit build runs them")
        return e2e.SKIPPED
    if not args.linux_program or not os.access(args.linux_program, os.X_OK):
        print(f"FAIL no Linux program at {args.linux_program!r} (PLOVIK_LINUX_PROGRAM): build "
              "the native preset first, or configure with -DPLOVIK_LINUX_PROGRAM=PATH")
        return 1
    wine.make_prefix()
    wine.stop()
    paths = [os.path.abspath(p) for p in (args.exe, args.boxdriver, args.linux_program)]
    return cases.run_each(
        args.cases, lambda name, scratch: run_case(wine, by_name[name], *paths, scratch),
        "differential")


if __name__ == "__main__":
    sys.exit(main())
