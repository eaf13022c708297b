#!/usr/bin/python3
"""Wine as the judge of where our layer lands Win32 paths.

In a copy of the build's Wine prefix it lays a tree of game-like
directories over drives C: (the prefix's drive_c), D: (a directory beside
it), E: (a directory inside drive C:) and Z: (the host's root), then has
the path probe say, for each of several thousand paths, which host file
CreateFileA opens, which one CREATE_NEW makes and which entry FindFirstFileA
finds: this build's probe in one Wine process, the native build's on our
layer, set up as the Linux program sets it up for that prefix. Both are
asked from several current directories, and once more from a directory on
no drive (the copy's Z: link removed). Every answer must be the same, but
for the differences listed in KNOWN_DIFFERENCES.

The paths: a set drawn with PLOVIK_PATHS_SEED (default 1) that covers
every form (drive, drive-relative, rooted, UNC, relative, \\\\?\\, \\\\.\\,
both separators), every kind of character (the ones Win32 forbids,
separators, dots, spaces, double-byte characters whose second byte is
0x5C) at every place in a name (first, middle, last); runs of the pieces
the fuzzers build paths from; the fuzzers' path seeds and the directory
values of the whole-run fuzzer's seeds, joined with each file's name.

    wine_paths.py --probe EXE --native DIR --prefix DIR --seeds DIR

DIR of --native holds the native build's path_probe and fuzz_seed_paths;
--seeds is tests/fuzz. Exits 0 when all agree, 1 when not, 77 (skipped)
when this host cannot run the probe under Wine.
"""

import argparse
import collections
import contextlib
import glob
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, ".."))
from pylib import facts  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.wine import Wine, dos_path  # noqa: E402

SKIPPED = 77
# Longer paths never reach the layer: the toolkit refuses a path of
# MAX_PATH bytes or more before any call, as Windows' ANSI calls would.
MAX_PATH = 260


def cp932(text):
    return text.encode("cp932")


# ---- the tree -------------------------------------------------------------

# Host names (UTF-8) under drive C:; directories end in '/'. Names Win32
# cannot reach as they stand (forbidden characters, a trailing dot or
# space) are there so that a path that should not reach them could.
TREE_C = [
    "Game/", "Game/PLOVIK.vqs", "Game/DLL/", "Game/DLL/Brisel2.dll", "Game/DLL/Ostrel14.dll",
    "Game/ソ/", "Game/ソ/表示/", "Game/ソ/表示/Brisel2.dll", "Game/DLL/x.txt",
    "Other/", "Other/PLOVIK.vqs", "Games/", "Games/プロビック/", "Games/プロビック/PLOVIK.vqs",
    "a b/", "a b/c d.txt", " lead/", "dots.in.name/", ".hidden/", "root.txt", "x",
    "tail./", "tail ", "PLO*/", "PLO*/PLOVIK.vqs", "a?b", 'q"t', "x|y", "l<g", "g>l", "c\x01",
    "col:on", "ΩЖ/", "ｐｌｏｖｉｋ/",
]
TREE_D = ["Game/", "Game/DLL/", "Game/DLL/Brisel2.dll", "d.txt"]


def lay_tree(root, entries):
    for entry in entries:
        path = os.path.join(root, entry)
        if entry.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(entry.encode() + b"\n")


def set_drives(prefix, links):
    """dosdevices holds exactly the drive links given (letter -> target)."""
    devices = os.path.join(prefix, "dosdevices")
    for name in os.listdir(devices):
        if len(name) == 2 and name[1] == ":":
            os.remove(os.path.join(devices, name))
    for letter, target in links.items():
        os.symlink(target, os.path.join(devices, letter.lower() + ":"))


# ---- the cases ------------------------------------------------------------

FORBIDDEN = ["<", ">", ":", '"', "|", "?", "*", "\x01", "\x1f"]
SEPARATORS = ["\\", "/"]
DOTS = [".", ".."]
SPACES = [" ", "  "]
# ソ and 表 end in 0x5C, ー in '[', ア in 'A'; ｱ is a single byte; 0x83 before
# a byte that cannot follow it is no character.
DOUBLE_BYTE = [cp932("ソ"), cp932("表"), cp932("ー"), cp932("ア"), cp932("ｱ"), b"\x83 "]
CLASSES = {"forbidden": [c.encode() for c in FORBIDDEN],
           "separator": [c.encode() for c in SEPARATORS],
           "dots": [c.encode() for c in DOTS], "spaces": [c.encode() for c in SPACES],
           "double_byte": DOUBLE_BYTE}


def forms(scratch_c):
    """Every form a path may start in: name -> prefix bytes."""
    z = ("Z:" + scratch_c.replace("/", "\\") + "\\").encode()
    return {
        "drive": b"C:\\", "drive_slash": b"c:/", "drive_d": b"D:\\", "drive_e": b"e:\\",
        "drive_z": z, "drive_unmapped": b"Q:\\", "drive_relative": b"C:",
        "drive_relative_e": b"E:", "drive_relative_d": b"d:", "rooted": b"\\", "rooted_slash": b"/",
        "unc": b"\\\\server\\share\\", "unc_slash": b"//server/share/", "relative": b"",
        "relative_dot": b".\\", "relative_up": b"..\\", "verbatim": b"\\\\?\\C:\\",
        "verbatim_slash": b"//?/c:/", "verbatim_e": b"\\\\?\\E:\\", "verbatim_unc": b"\\\\?\\UNC\\server\\share\\",
        "device": b"\\\\.\\C:\\", "device_slash": b"//./D:/", "device_mixed": b"\\/.\\e:/",
        "device_volume": b"\\\\.\\C:", "verbatim_volume": b"\\\\?\\C:",
    }


# Names the tree has, in any letter case, and some it lacks.
DIRECTORIES = [b"Game", b"GAME", b"game", b"DLL", b"dll", b"Other", b"Games", cp932("プロビック"),
               cp932("ソ"), cp932("表示"), b"a b", b" lead", b"dots.in.name", b"tail", b"PLO*",
               cp932("ωж"), cp932("ＰＬＯＶＩＫ"), b"missing"]
FILES = [b"PLOVIK.vqs", b"plovik.VQS", b"Brisel2.dll", b"Ostrel14.dll", b"x.txt", b"root.txt",
         b"new", b"new.dat", b"c d.txt", b"x", b"a?b", b"col:on"]
STEPS = [b"..", b".", b"...", b""]


def decorated(name, item, place):
    """name with item put first, in the middle or last."""
    if place == "first":
        return item + name
    if place == "last":
        return name + item
    middle = len(name) // 2
    while middle > 0 and is_trail_position(name, middle):
        middle -= 1
    return name[:middle] + item + name[middle:]


def is_trail_position(name, at):
    """Whether name[at] is the second byte of a code page 932 character."""
    i = 0
    while i < at:
        i += 2 if (0x81 <= name[i] <= 0x9F or 0xE0 <= name[i] <= 0xFC) else 1
    return i != at


def systematic(form_prefixes):
    """Every form with every kind of character at every place, in a name in
    the middle of the path and in its last name: (category, path)."""
    cases = []
    for form, prefix in form_prefixes.items():
        cases.append((f"{form}", prefix + b"Game\\DLL\\Brisel2.dll"))
        cases.append((f"{form}", prefix + b"game/dll/"))
        cases.append((f"{form}", prefix))
        cases.append((f"{form} steps", prefix + b"..\\Game\\PLOVIK.vqs"))
        cases.append((f"{form} steps", prefix + b"Game\\..\\..\\Other\\PLOVIK.vqs"))
        # Past a device path's drive, and above its root, to a drive again.
        cases.append((f"{form} steps", prefix + b"..\\D:\\Game\\DLL\\Brisel2.dll"))
        cases.append((f"{form} steps", prefix + b"..\\..\\C:\\Game\\PLOVIK.vqs"))
        cases.append((f"{form} steps", prefix + b"../../../d:/d.txt"))
        cases.append((f"{form} steps", prefix + b"Game\\..\\..\\..\\C:\\root.txt"))
        for kind, items in CLASSES.items():
            for item in items:
                for place in ("first", "middle", "last"):
                    cases.append((f"{form} {kind} {place}",
                                  prefix + b"Game\\" + decorated(b"DLL", item, place) +
                                  b"\\Brisel2.dll"))
                    cases.append((f"{form} {kind} {place}",
                                  prefix + b"Game\\DLL\\" + decorated(b"new.dat", item, place)))
                    cases.append((f"{form} {kind} {place}",
                                  prefix + b"Game\\" + decorated(b"DLL", item, place)))
    return cases


def drawn(rng, form_prefixes, count):
    """count paths of random forms, names, steps and decorations."""
    cases = []
    prefixes = list(form_prefixes.items())
    items = [(kind, item) for kind, values in CLASSES.items() for item in values]
    for _ in range(count):
        form, prefix = rng.choice(prefixes)
        names = []
        for _ in range(rng.randrange(0, 5)):
            names.append(rng.choice(DIRECTORIES if rng.random() < 0.7 else STEPS))
        names.append(rng.choice(FILES + DIRECTORIES + STEPS))
        category = form
        if rng.random() < 0.5:
            at = rng.randrange(len(names))
            kind, item = rng.choice(items)
            place = rng.choice(["first", "middle", "last"])
            names[at] = decorated(names[at], item, place)
            category += f" {kind} {place}"
        separators = [rng.choice([b"\\", b"\\", b"/", b"\\\\"]) for _ in names]
        path = prefix + b"".join(n + s for n, s in zip(names, separators))
        if rng.random() < 0.7:
            path = path[:-len(separators[-1])]
        cases.append(("drawn " + category, path))
    return cases


def join(directory, name):
    """The updater's join: one '\\' unless the directory's last character is
    one or the name brings its own (the directory read in code page 932)."""
    ends_in_backslash = False
    i = 0
    while i < len(directory):
        lead = 0x81 <= directory[i] <= 0x9F or 0xE0 <= directory[i] <= 0xFC
        if lead and i + 1 == len(directory):
            return None  # a lone lead byte: the updater joins nothing
        ends_in_backslash = not lead and directory[i] == 0x5C
        i += 2 if lead else 1
    own = name.startswith(b"\\")
    return directory + (b"" if own or ends_in_backslash or not directory else b"\\") + name


def fuzzer_cases(rng, native_dir, seeds_dir, count):
    """Runs of the fuzzers' pieces, their path seeds and the whole-run
    seeds' directory values joined with each file's name."""
    seeds = sorted(glob.glob(os.path.join(seeds_dir, "whole_run_seeds", "*")))
    out = subprocess.run([os.path.join(native_dir, "fuzz_seed_paths")] + seeds, check=True,
                         capture_output=True).stdout.decode().split("\n")
    pieces = collections.defaultdict(list)
    for line in out:
        if line:
            label, hex_bytes = line.split(" ")
            pieces[label].append(b"" if hex_bytes == "=" else bytes.fromhex(hex_bytes))
    names = [cp932(row["joined"]) for row in facts.PAYLOADS]
    cases = []
    for _ in range(count):
        cases.append(("fuzzer host_input pieces",
                      b"".join(rng.choice(pieces["host_input"])
                               for _ in range(1 + rng.randrange(10)))))
        tokens = [rng.choice(pieces["whole_run"]) for _ in range(1 + rng.randrange(8))]
        joined = join(b"".join(tokens).split(b"\0")[0], rng.choice(names))
        if joined is not None:
            cases.append(("fuzzer whole_run pieces", joined))
    for value in dict.fromkeys(pieces["value"]):
        for name in names:
            joined = join(value.split(b"\0")[0], name)
            if joined is not None:
                cases.append(("fuzzer whole_run seed", joined))
    for seed in sorted(glob.glob(os.path.join(seeds_dir, "corpus", "path-*"))):
        with open(seed, "rb") as f:
            cases.append(("fuzzer host_input seed", f.read().split(b"\0")[0]))
    return cases


def depends_on_current_directory(path):
    """Whether a path's meaning depends on the current directory: it has no
    drive with a root, and is no UNC or device path."""
    separators = b"\\/"
    if path[:1] and path[:1] in separators and path[1:2] and path[1:2] in separators:
        return False
    return not (len(path) >= 3 and path[1:2] == b":" and path[2:3] in separators)


# ---- the runs -------------------------------------------------------------

def hex_field(data):
    return data.hex() if data else "="


def read_reports(text):
    """Lines of the probe: [(path, open, new, found, resolved)] with None for '-'."""
    reports = []
    for line in text.decode("ascii").splitlines():
        fields = line.split(" ")
        values = [None if f == "-" else b"" if f == "=" else bytes.fromhex(f) for f in fields]
        reports.append(tuple(values))
    return reports


def drive_roots(prefix):
    """The host directory of each drive the prefix maps now: letter -> path."""
    devices = os.path.join(prefix, "dosdevices")
    return {name[0].upper(): os.path.realpath(os.path.join(devices, os.readlink(
        os.path.join(devices, name)))) for name in os.listdir(devices) if name[1:] == ":"}


def host_of_dos(roots, dos):
    """A DOS path Wine gave a handle ("\\\\?\\C:\\...") as the host file."""
    text = dos.decode("utf-8")
    if text.startswith("\\\\?\\"):
        text = text[4:]
    if len(text) < 2 or text[1] != ":" or text[0].upper() not in roots:
        return "?" + text
    return os.path.realpath(os.path.join(roots[text[0].upper()],
                                         *[p for p in text[2:].split("\\") if p]))


def landing(report, to_host):
    """(opened, made, found) as host paths, or None each."""
    return tuple(None if where is None else to_host(where) for where in report[1:4])


def run_native(tools, prefix, input_path, cwd):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PLOVIK_")}
    env["WINEPREFIX"] = prefix
    done = subprocess.run([os.path.join(tools, "path_probe"), input_path], env=env, cwd=cwd,
                          capture_output=True, timeout=600)
    if done.returncode != 0:
        sys.exit(f"FAIL native probe: status {done.returncode}: {done.stderr.decode()}")
    return read_reports(done.stdout)


def run_wine(wine, probe, input_path, cwd):
    # Wine takes its current drive and directory from the host's.
    with contextlib.chdir(cwd):
        status, out, err = wine.run([probe, dos_path(input_path)], "",
                                    timeout=3600 if wine.emulated else 600)
    if status != 0:
        sys.exit(f"FAIL probe under Wine: status {status}: {err.decode(errors='replace')}")
    return read_reports(out)


# ---- the judgement --------------------------------------------------------

PREFIX = [""]  # the prefix copy's directory, once made


def last_name(path):
    return path.replace(b"/", b"\\").rsplit(b"\\", 1)[-1]


# Where Wine differs from Windows and the layer follows Windows, or Wine
# does what no Windows can: (what, test of (path, Wine's whole path, Wine's
# landing, ours)) excusing a difference.
KNOWN_DIFFERENCES = [
    # Windows takes "\\?\" paths as they stand, and NTFS keeps a name
    # ending in a dot or a space; Wine drops them from the last name.
    ("a \\\\?\\ path's last name ends in a dot or a space",
     lambda path, full, theirs, ours: path.startswith(b"\\\\?\\") and
     last_name(path)[-1:] in (b".", b" ")),
    # Wine takes a rooted path starting with '/' for a host path when it can
    # (it is then on Z:); Windows roots it on the current drive.
    ("a rooted path starting with '/' Wine took for a host path",
     lambda path, full, theirs, ours: path[:1] == b"/" and path[1:2] not in (b"/", b"\\") and
     (full or b"").upper().startswith(b"Z:")),
    # Wine keeps its own prefix's directory out of every search.
    ("the Wine prefix's own directory",
     lambda path, full, theirs, ours: theirs[2] is None and ours[2] == PREFIX[0]),
    # Wine lists a directory in the host's order, and matches its own short
    # names too; NTFS lists in order of names. Whether a search finds an
    # entry is compared, not which.
    ("a search's first entry",
     lambda path, full, theirs, ours: (b"*" in last_name(path) or b"?" in last_name(path)) and
     theirs[:2] == ours[:2] and (theirs[2] is None) == (ours[2] is None)),
]
# From a current directory on no drive (which Windows cannot have), Wine
# reaches the host's own directories through its "unix" device; the layer
# keeps every path on a drive, and a relative one there leads nowhere. A
# rooted one leads nowhere for a program Wine starts there, as the probe,
# but to drive C: for one a program starts, as the updater under the box
# helper (differential.rooted_values_outside_every_drive): the layer
# follows the updater.
NO_DRIVE_DIFFERENCE = "from no drive, where Wine reaches the host's own directories"


def known(path, full, theirs, ours):
    return next((what for what, test in KNOWN_DIFFERENCES if test(path, full, theirs, ours)), None)


def show(path):
    return repr(path.decode("cp932", errors="backslashreplace"))


def compare(label, cases, wine_reports, native_reports, roots, categories, failures,
            no_drive=False):
    if len(wine_reports) != len(cases) or len(native_reports) != len(cases) or any(
            w[0] != p or n[0] != p for (_, p), w, n in zip(cases, wine_reports, native_reports)):
        failures.append(f"{label}: the reports of Wine ({len(wine_reports)}) or the layer "
                        f"({len(native_reports)}) are not those of the {len(cases)} paths")
        return
    excused = collections.Counter()
    for (category, path), wine_report, ours in zip(cases, wine_reports, native_reports):
        theirs = landing(wine_report, lambda dos: host_of_dos(roots, dos))
        mine = landing(ours, lambda host: host.decode("utf-8", errors="surrogateescape"))
        categories[category][0] += 1
        if any(theirs):
            categories[category][1] += 1
        if theirs == mine:
            continue
        reason = known(path, wine_report[4], theirs, mine) or (
            no_drive and all(where is None or where.startswith("?") for where in theirs) and
            NO_DRIVE_DIFFERENCE)
        if reason:
            excused[reason] += 1
            continue
        failures.append(
            f"{label}: {category}: {show(path)}\n"
            f"    Wine  (open, new, found): {theirs}  made whole: {show(wine_report[4] or b'')}\n"
            f"    layer (open, new, found): {mine}  mapped to: {(ours[4] or b'').decode(errors='replace')!r}")
    for reason, count in excused.items():
        print(f"{label}: {count} known differences: {reason}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("--probe", "--native", "--prefix", "--seeds"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    probe = os.path.abspath(args.probe)
    wine = Wine(args.prefix, [probe])
    if not wine.runnable():
        print(f"skipped: this host cannot run {os.path.basename(probe)} under Wine")
        return SKIPPED
    native = os.path.abspath(args.native) if args.native else ""
    if not all(os.access(os.path.join(native, tool), os.X_OK)
               for tool in ("path_probe", "fuzz_seed_paths")):
        print(f"FAIL no native path_probe and fuzz_seed_paths in {native!r} "
              "(PLOVIK_NATIVE_PATH_TOOLS): build the native preset first")
        return 1
    seed = int(os.environ.get("PLOVIK_PATHS_SEED", "1"))
    print(f"PLOVIK_PATHS_SEED={seed}")
    wine.make_prefix()
    wine.stop()

    with scratch_dir("paths") as scratch:
        prefix = os.path.join(scratch, "prefix")
        PREFIX[0] = os.path.realpath(prefix)
        shutil.copytree(wine.prefix, prefix, symlinks=True,
                        ignore=shutil.ignore_patterns(".plovik-ready"))
        drive_c = os.path.join(prefix, "drive_c")
        drive_d = os.path.join(scratch, "d")
        elsewhere = os.path.join(scratch, "on no drive")
        lay_tree(drive_c, TREE_C)
        lay_tree(drive_d, TREE_D)
        os.makedirs(elsewhere)
        set_drives(prefix, {"C": "../drive_c", "D": drive_d, "E": os.path.join(drive_c, "Game"),
                            "Z": "/"})
        copy = Wine(prefix, [probe])

        rng = random.Random(seed)
        form_prefixes = forms(drive_c)
        cases = systematic(form_prefixes) + drawn(rng, form_prefixes, 3000) + \
            fuzzer_cases(rng, native, args.seeds, 500)
        cases = [(c, p) for c, p in cases if 0 < len(p) < MAX_PATH]
        relative = [(c, p) for c, p in cases if depends_on_current_directory(p)]
        # The current directories: the first as Wine names it when started
        # there (the deepest drive whose directory holds it: E:\DLL), the
        # others on C:, D: and Z:.
        directories = [("E:\\DLL", os.path.join(drive_c, "Game", "DLL")),
                       ("C:\\Other", os.path.join(drive_c, "Other")),
                       ("D:\\Game", os.path.join(drive_d, "Game")),
                       (dos_path(elsewhere), elsewhere)]
        runs = [(directories[0], cases)] + [(d, relative) for d in directories[1:]]
        input_path = os.path.join(drive_c, "paths.txt")
        with open(input_path, "w", encoding="ascii") as f:
            for (win32, host), run_cases in runs:
                f.write(f"cd {hex_field(win32.encode('cp932'))} {hex_field(host.encode())}\n")
                for _, path in run_cases:
                    f.write(hex_field(path) + "\n")
        all_cases = [c for _, run_cases in runs for c in run_cases]
        print(f"{len(cases)} paths, {len(relative)} of them from 4 current directories: "
              f"{len(all_cases)} probes")
        roots = drive_roots(prefix)
        theirs = run_wine(copy, probe, input_path, elsewhere)
        copy.stop()
        mine = run_native(native, prefix, input_path, elsewhere)

        # Then from a directory on no drive: the Z: link put aside, the probe
        # and its input on drive C:.
        set_drives(prefix, {"C": "../drive_c", "D": drive_d, "E": os.path.join(drive_c, "Game")})
        off_input = os.path.join(drive_c, "off.txt")
        with open(off_input, "w", encoding="ascii") as f:
            for _, path in relative:
                f.write(hex_field(path) + "\n")
        probe_copy = shutil.copy(probe, os.path.join(drive_c, "path_probe.exe"))
        off = Wine(prefix, [probe_copy])
        with contextlib.chdir(elsewhere):
            status, out, err = off.run([probe_copy, "C:\\off.txt"], "",
                                       timeout=3600 if off.emulated else 600)
        off.stop()
        if status != 0:
            print(f"FAIL probe under Wine on no drive: status {status}: "
                  f"{err.decode(errors='replace')}")
            return 1
        theirs_off = read_reports(out)
        mine_off = run_native(native, prefix, off_input, elsewhere)
        roots_off = drive_roots(prefix)

        failures = []
        categories = collections.defaultdict(lambda: [0, 0])
        at = 0
        for (win32, _), run_cases in runs:
            end = at + len(run_cases)
            compare(f"from {win32}", run_cases, theirs[at:end], mine[at:end], roots, categories,
                    failures)
            at = end
        compare("from no drive", relative, theirs_off, mine_off, roots_off, categories, failures,
                no_drive=True)

    for category in sorted(categories):
        total, landed = categories[category]
        print(f"  {category}: {total} probes, {landed} landing somewhere under Wine")
    shown = int(os.environ.get("PLOVIK_PATHS_SHOWN", "60"))
    for failure in failures[:shown]:
        print("FAIL " + failure)
    if len(failures) > shown:
        print(f"FAIL ... and {len(failures) - shown} more (PLOVIK_PATHS_SHOWN shows more)")
    print(f"{len(all_cases) + len(relative) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
