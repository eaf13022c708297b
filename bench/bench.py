#!/usr/bin/python3
"""The updater's full update against the floors under it; run by scripts/bench.sh.

    bench.py --program P --exe X --design D --raw R --checks C --payloads DIR
             --scaled-dir DIR --wine-exe E --one-box B --boxdriver D
             --work DIR --out JSON [--rounds N] [--wine-runs N] [--short]

1. Linux: the Linux program's full update from a signed copy of the exe X
   (signed here with a throwaway certificate, as a release is), which
   carries the payloads in DIR (answered Yes on standard input), against
   two floors,
   in rounds of one run each, the order turning from round to round, with
   every input of all three read into the page cache before each round.
   design_update does what the design asks and nothing more (the exe's
   checksum and signature digest computed plainly, a fresh block per
   payload filled by one copy, three openings per file, the registry read,
   the stamps); raw_update what any program must (map, write in one
   write with O_DSYNC, stamp). Both read the payloads from the same bytes
   as the program: the exe, at the payloads' offsets in it. CPU time (user
   + system, from wait4) and wall time; the medians of the rounds' ratios,
   against the design floor judged (goals: CPU at most 1.10, wall at most
   1.05), against the raw floor shown.
2. Memory: the Linux program's peak resident set (/usr/bin/time) on the
   exe X and on exes carrying payloads 10 and 100 times the release's
   sizes (x10/ and x100/ of --scaled-dir, with those payloads), beside the
   design floor's (goal: at most the exe plus its largest payload plus 16
   MiB: the program holds the exe's bytes it checked, and one payload's
   block).
3. Wine: the Windows program's full update under wine64, its two boxes
   answered by the box helper, against one_box.exe (one box, answered by the
   same helper), in the same prefix, timed with hyperfine.
4. Registry size: the Linux program's time from its start to the question,
   on a generated Wine user.reg of 10,000 and 100,000 keys, one of 100,000
   values in the game's key, and a regedit export (UTF-16) of 100,000 keys;
   median of N runs each (goal: 100,000 keys within 1 s, and at most 12
   times the time of 10,000).
6. The exe's checks alone (C: the program's reading and checking of the
   exe, linux_program/release_exe.h) on the signed exe and on a signed
   exe of payloads 100 times the release's, against sha256sum of the same
   file, in alternating runs (goal: CPU time at most 1.2 times).
5. Registry memory: the Linux program's peak resident set (/usr/bin/time)
   on registry files of 64 MiB (4 MiB with --short) in the worst shapes for
   memory (blank lines; one-line keys, in a user.reg and in a UTF-16
   export) and a realistic one, each with the game's key last, against the
   file's size (goal: at most 4 times).
6. Search: `plovik-update --list` over 50 prefixes of large user.reg files
   (goal: within 2 s), and beside a Lutris record nested 1,000,000 levels
   deep, which it refuses at once (goal: within 0.5 s).

Every measure checks afterwards that the files hold the payloads and their
times, and fails otherwise. --short runs each measure once and judges no
figure: it shows that the bench works, not how fast the program is.

The payloads' names, sizes, directories and times come from the release's
fixture (tests/pylib/facts.py). Prints one table and writes the figures to
JSON.
"""

import argparse
import contextlib
import hashlib
import itertools
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from pylib import facts, registry, resources, test_game, xvfb  # noqa: E402
from pylib.wine import Wine, dos_path  # noqa: E402

CPU_GOAL = 1.10  # the program's CPU time over the design floor's
WALL_GOAL = 1.05  # the program's wall time over the design floor's
SCALES = (1, 10, 100)  # payload sizes, in times the release's, for the memory rows
MEMORY_SLACK = 16 << 20  # peak memory: at most the exe and its largest payload plus this
CHECKS_GOAL = 1.2  # the exe's checks against sha256sum of the same file, CPU time
CHECKS_RUNS = (20, 5)  # runs of the checks and of sha256sum, at 1 and 100 times
QUESTION_GOAL_S = 1.0  # from the start to the question, 100,000 keys
GROWTH_GOAL = 12  # 100,000 keys against 10,000
GAME = test_game.GAME  # the game directory, on Wine's drive C: or the Linux program's
OLD_TIME = 1081080000  # the old files' last-write time (2004-04-04)


def targets():
    """(row, its target path in Windows form) of each payload."""
    return zip(facts.PAYLOADS, test_game.targets())


def game_registry(extra_keys=()):
    """A regedit file with the game's key."""
    return registry.reg_file(list(extra_keys) + [("HKEY_CURRENT_USER\\" + facts.KEY,
                                                   test_game.values())])


def lay_down(host_path):
    """Old files at every target; host_path maps a Windows path to the host."""
    for row, target in targets():
        path = host_path(target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"old " + row["file"].encode() + b"\n")
        os.utime(path, (OLD_TIME, OLD_TIME))


def check_updated(host_path, payloads, who):
    """Raises when a target lacks its payload's bytes or last-write time.

    payloads: resource type -> the bytes the target must hold.
    """
    for row, target in targets():
        path = host_path(target)
        with open(path, "rb") as f:
            if f.read() != payloads[row["type"]]:
                raise RuntimeError(f"{who}: {path} does not hold payload {row['type']}")
        if os.stat(path).st_mtime != facts.last_write_utc_seconds(row):
            raise RuntimeError(f"{who}: {path} lacks the last-write time {row['last_write']}")


def payload_files(payload_dir, scale=1):
    """Resource type -> bytes of the payload files, checked against the fixture's sizes."""
    payloads = {}
    for row in facts.PAYLOADS:
        with open(os.path.join(payload_dir, row["file"]), "rb") as f:
            payloads[row["type"]] = f.read()
        if len(payloads[row["type"]]) != row["size"] * scale:
            raise RuntimeError(f"{row['file']} in {payload_dir} is not {scale} x {row['size']} "
                               "bytes")
    return payloads


def offsets_in(carrier, payloads):
    """Resource type -> where the carrier file holds that payload's bytes whole."""
    with open(carrier, "rb") as f:
        data = f.read()
    offsets = {}
    for kind, payload in payloads.items():
        at = data.find(payload[:4096])
        while at >= 0 and data[at:at + len(payload)] != payload:
            at = data.find(payload[:4096], at + 1)
        if at < 0:
            raise RuntimeError(f"{carrier} does not carry payload {kind}")
        offsets[kind] = at
    return offsets


def authenticode_digest(exe):
    """The SHA-256 of the exe's bytes as Authenticode takes them (hashlib and
    pefile, apart from the program)."""
    with open(exe, "rb") as f:
        data = f.read()
    pe = pefile.PE(data=data, fast_load=True)
    checksum_at = pe.OPTIONAL_HEADER.get_file_offset() + 64
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    entry_at = security.get_file_offset()
    table_at = security.VirtualAddress if security.Size else len(data)
    return hashlib.sha256(data[:checksum_at] + data[checksum_at + 4:entry_at] +
                          data[entry_at + 8:table_at]).hexdigest()


def signed_copy(exe, work, name):
    """A copy of exe signed with osslsigncode under a throwaway certificate."""
    directory = os.path.join(work, "signed", name)
    os.makedirs(directory, exist_ok=True)
    cert, key = os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem")
    signed = os.path.join(directory, os.path.basename(exe))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/O=PlovikUpdate bench", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    if os.path.exists(signed):
        os.remove(signed)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", exe,
                    "-out", signed], check=True, capture_output=True)
    return signed


def warm(paths):
    """Reads each file whole, so that every run finds its inputs in the page cache."""
    buffer = bytearray(1 << 20)
    for path in paths:
        with open(path, "rb", buffering=0) as f:
            while f.readinto(buffer):
                pass


# ---- Linux ----------------------------------------------------------------

class LinuxInstall:
    """A game install in a directory that stands for drive C:, and its Wine user.reg."""

    def __init__(self, drive_c):
        self.drive_c = drive_c
        self.registry = os.path.join(drive_c, "user.reg")
        with open(self.registry, "wb") as f:
            f.write(wine_user_reg(0))
        lay_down(self.host_path)
        self.answers = os.path.join(drive_c, "answers.txt")
        with open(self.answers, "wb") as f:
            f.write(b"y\n")
        self.env = dict(os.environ, TZ="Asia/Tokyo", PLOVIK_DRIVE_C=drive_c,
                        PLOVIK_REGISTRY=self.registry)

    def host_path(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C", windows_path
        return os.path.join(self.drive_c, *[part for part in rest.split("\\") if part])


class Carrier:
    """The exe the Linux program is handed, and the payloads it carries:
    how to run the program on it, and where in the exe each payload lies."""

    def __init__(self, program, exe, payload_dir, scale=1):
        self.command = [program, exe]
        self.source = exe
        self.payloads = payload_files(payload_dir, scale)
        self.offsets = offsets_in(self.source, self.payloads)
        self.digest = authenticode_digest(exe)

    def rows(self, install):
        """The floors' rows: source, offset, size, target, local stamp."""
        game = install.host_path(GAME)
        rows = []
        for row, target in targets():
            rows += [self.source, str(self.offsets[row["type"]]),
                     str(len(self.payloads[row["type"]])),
                     os.path.relpath(install.host_path(target), game), row["last_write"]]
        return rows

    def commands(self, args, install):
        """name -> the command line of the program and of each floor."""
        game = install.host_path(GAME)
        return {"program": self.command,
                "design": [args.design, self.source, self.digest, install.registry, game] +
                self.rows(install),
                "raw": [args.raw, game] + self.rows(install)}

    def inputs(self, args, install):
        """Every file the three read."""
        return [args.program, args.design, args.raw, self.source, install.registry]


def run(command, install):
    """Runs command to its end, answered Yes: wall, CPU, user and system seconds."""
    with open(install.answers, "rb") as answers, tempfile.TemporaryFile() as said:
        started = time.perf_counter()
        child = subprocess.Popen(command, stdin=answers, stdout=subprocess.DEVNULL, stderr=said,
                                 env=install.env)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - started
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            said.seek(0)
            raise RuntimeError(f"{command[0]} exited {child.returncode}: "
                               + said.read().decode(errors="replace"))
    # Each of user and system time is sampled at the clock's ticks; only
    # their sum is the child's exact run time.
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "user": usage.ru_utime,
            "system": usage.ru_stime}


def peak_memory(command, install, work):
    """The peak resident set of command, in bytes, answered Yes.

    A child's peak counts its parent's resident set at the fork, which for
    this script holds the payloads: /usr/bin/time, small, forks it instead.
    """
    report = os.path.join(work, "peak.txt")
    with open(install.answers, "rb") as answers:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                              stdin=answers, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=install.env)
    if done.returncode != 0:
        raise RuntimeError(f"{command[0]} exited {done.returncode}: "
                           + done.stderr.decode(errors="replace"))
    with open(report) as f:
        return int(f.read().split()[-1]) * 1024


def bench_linux(args, install, carrier):
    commands = carrier.commands(args, install)
    runs = {name: [] for name in commands}
    orders = list(itertools.permutations(commands))
    load_before = os.getloadavg()[0]
    rounds = args.rounds if args.short else args.rounds + 1  # the first warms up
    for number in range(rounds):
        warm(carrier.inputs(args, install))
        # Each order in turn, so that none of the three always follows another.
        for name in orders[number % len(orders)]:
            figures = run(commands[name], install)
            check_updated(install.host_path, carrier.payloads, name)
            if number > 0 or args.short:
                runs[name].append(figures)
    # What else the machine was doing: the 1-minute load average before and after.
    result = {"rounds": args.rounds, "load": [load_before, os.getloadavg()[0]]}
    for name, values in runs.items():
        for figure in ("wall", "cpu", "user", "system"):
            result[f"{name}_{figure}_s"] = [one[figure] for one in values]
            result[f"{name}_{figure}_median_s"] = statistics.median(one[figure] for one in values)
    for floor in ("design", "raw"):
        for figure in ("wall", "cpu"):
            result[f"{figure}_ratio_{floor}"] = statistics.median(
                p / f for p, f in zip(result[f"program_{figure}_s"], result[f"{floor}_{figure}_s"]))
    result["cpu_goal"], result["wall_goal"] = CPU_GOAL, WALL_GOAL
    return result


def scaled_carrier(args, scale):
    """The program on an exe that carries payloads `scale` times the release's sizes."""
    directory = os.path.join(args.scaled_dir, f"x{scale}")
    return Carrier(args.program, os.path.join(directory, "PlovikUpdate.exe"), directory, scale)


def bench_memory(args, work, release_carrier):
    """The program's and the design floor's peak memory, at each of SCALES."""
    rows = []
    for scale in SCALES:
        carrier = release_carrier if scale == 1 else scaled_carrier(args, scale)
        install_dir = tempfile.mkdtemp(prefix=f"memory-x{scale}-", dir=work)
        try:
            install = LinuxInstall(install_dir)
            commands = carrier.commands(args, install)
            peaks = {}
            for name in ("program", "design"):
                warm(carrier.inputs(args, install))
                peaks[name] = peak_memory(commands[name], install, work)
                check_updated(install.host_path, carrier.payloads, name)
        finally:
            shutil.rmtree(install_dir)
        largest = max(len(payload) for payload in carrier.payloads.values())
        rows.append({"scale": scale, "largest_payload_bytes": largest,
                     "program_peak_bytes": peaks["program"], "design_peak_bytes": peaks["design"],
                     "goal_bytes": os.path.getsize(carrier.source) + largest + MEMORY_SLACK})
    return rows


def timed(command):
    """Runs command to its end: wall and CPU seconds."""
    started = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{command} exited {os.waitstatus_to_exitcode(status)}: "
                           + child.stderr.read().decode(errors="replace"))
    child.stderr.close()
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime}


def bench_checks(args, work, carrier):
    """The program's checks of the exe alone against sha256sum of the same
    file, on the signed exe and on a signed exe of payloads 100 times."""
    rows = []
    for scale, runs in zip((1, 100), CHECKS_RUNS):
        exe = carrier.source if scale == 1 else signed_copy(
            os.path.join(args.scaled_dir, f"x{scale}", "PlovikUpdate.exe"), work, f"x{scale}")
        try:
            said = subprocess.run([args.checks, exe], capture_output=True, text=True, check=True)
            if not said.stdout.startswith("signed by"):
                raise RuntimeError(f"{args.checks} {exe}: {said.stdout}")
            figures = {"checks": [], "sha256sum": []}
            for number in range(1 if args.short else runs + 1):
                warm([exe, args.checks])
                pair = [("checks", [args.checks, exe]), ("sha256sum", ["sha256sum", exe])]
                for name, command in pair if number % 2 == 0 else pair[::-1]:
                    figure = timed(command)
                    if number > 0 or args.short:  # the first warms up
                        figures[name].append(figure)
        finally:
            if scale != 1:
                os.remove(exe)
        row = {"scale": scale, "runs": len(figures["checks"]), "goal": CHECKS_GOAL}
        for name, values in figures.items():
            for figure in ("wall", "cpu"):
                row[f"{name}_{figure}_median_s"] = statistics.median(v[figure] for v in values)
        for figure in ("wall", "cpu"):
            row[f"{figure}_ratio"] = statistics.median(
                c[figure] / s[figure] for c, s in zip(figures["checks"], figures["sha256sum"]))
        rows.append(row)
    return rows


# ---- registry size --------------------------------------------------------

def wine_user_reg(keys, values_in_game_key=0):
    """A Wine user.reg: `keys` filler keys of two values each before the game's key."""
    lines = ["WINE REGISTRY Version 2", ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000",
             "", "#arch=win32", ""]
    for k in range(keys):
        lines += [f"[Software\\\\Filler{k // 1000:03d}\\\\Key{k:06d}] 1700000000",
                  f"#time=1d{k:014x}", f'"Name"="value {k}"', '"Count"=dword:%08x' % k, ""]
    lines += registry.user_reg_key(facts.KEY, test_game.values())
    lines += [f'"Extra{v:06d}"="x{v}"' for v in range(values_in_game_key)]
    return ("\n".join(lines) + "\n").encode("ascii")


def export_reg(keys):
    """A regedit export (UTF-16) of `keys` filler keys and the game's key."""
    filler = [(f"HKEY_CURRENT_USER\\Software\\Filler{k // 1000:03d}\\Key{k:06d}",
               {"Name": f"value {k}"}) for k in range(keys)]
    return registry.reg_file(filler + [("HKEY_CURRENT_USER\\" + facts.KEY, test_game.values())])


def until_question(command, env):
    """Seconds from the program's start to its question, which it is then answered No."""
    program = command[0]
    started = time.perf_counter()
    # Its lines on standard error (the question among them, with no terminal
    # in its own session) fit the pipe, read at the end.
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env, start_new_session=True)
    seen = b""
    # The box is recorded on standard output before the question is asked.
    while b"[/MessageBox]\n" not in seen:
        chunk = child.stdout.read1(65536)
        if not chunk:
            child.wait()
            raise RuntimeError(f"{program} ended without asking (exit {child.returncode}): "
                               f"{child.stderr.read().decode(errors='replace')}")
        seen += chunk
    elapsed = time.perf_counter() - started
    child.stdin.write(b"n\n")
    child.stdin.close()
    child.stdout.read()
    child.stderr.read()
    if child.wait() != facts.LINUX_EXIT_CODES["answered_no"]:
        raise RuntimeError(f"{program} answered No exited {child.returncode}")
    return elapsed


def bench_registry(args, install, carrier):
    cases = [("user.reg, 10,000 keys", wine_user_reg(10_000)),
             ("user.reg, 100,000 keys", wine_user_reg(100_000)),
             ("user.reg, 100,000 values in a key", wine_user_reg(0, 100_000)),
             ("export, 100,000 keys", export_reg(100_000))]
    figures = {"runs": args.registry_runs, "cases": []}
    path = install.registry
    with open(path, "rb") as f:
        kept = f.read()
    try:
        for name, data in cases:
            with open(path, "wb") as f:
                f.write(data)
            seconds = [until_question(carrier.command, install.env)
                       for _ in range(args.registry_runs)]
            figures["cases"].append({"name": name, "bytes": len(data),
                                     "median_s": statistics.median(seconds),
                                     "seconds": seconds})
    finally:
        with open(path, "wb") as f:
            f.write(kept)
    medians = [case["median_s"] for case in figures["cases"]]
    figures["growth"] = medians[1] / medians[0]
    figures["slowest_100k_s"] = max(medians[1:])
    figures["question_goal_s"] = QUESTION_GOAL_S
    figures["growth_goal"] = GROWTH_GOAL
    return figures


# ---- registry memory (worst shapes) ---------------------------------------

REGISTRY_MEMORY_GOAL = 4.0  # peak resident set, times the registry file


def shaped_registry(shape, size):
    """A registry file of at most `size` bytes of one shape, the game's key last."""
    header = "WINE REGISTRY Version 2\n"
    game = wine_user_reg(0)[len(header):]
    if shape == "blank lines":
        return header.encode() + b"\n" * (size - len(header) - len(game)) + game
    if shape == "one-line keys":  # 9 bytes each
        count = (size - len(header) - len(game)) // 9
        keys = b"".join(b"[%x]\n" % k for k in range(1 << 20, (1 << 20) + count))
        return header.encode() + keys + game
    if shape == "one-line keys, UTF-16 export":  # 56 bytes each
        export = game_registry()
        head, rest = export.decode("utf-16-le").split("\r\n\r\n", 1)
        count = (size - len(export)) // 56
        keys = "".join("[HKEY_CURRENT_USER\\%x]\r\n" % k
                       for k in range(1 << 20, (1 << 20) + count))
        return (head + "\r\n\r\n" + keys + rest).encode("utf-16-le")
    return wine_user_reg(size // 120)  # realistic: keys of two values, about 110 bytes each


def bench_registry_memory(args, install, work, carrier):
    size = (4 if args.short else 64) << 20  # the program's limit
    path = os.path.join(work, "shaped.reg")
    report = os.path.join(work, "shaped-time.txt")
    figures = {"goal": REGISTRY_MEMORY_GOAL, "cases": []}
    for shape in ("blank lines", "one-line keys", "one-line keys, UTF-16 export", "realistic"):
        with open(path, "wb") as f:
            f.write(shaped_registry(shape, size))
        done = subprocess.run(["/usr/bin/time", "-f", "%M %e", "-o", report] + carrier.command,
                              input=b"n\n", env=dict(install.env, PLOVIK_REGISTRY=path),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              start_new_session=True)
        asked = b"[/MessageBox]" in done.stdout
        if done.returncode != facts.LINUX_EXIT_CODES["answered_no"] or not asked:
            raise RuntimeError(f"{shape}: the program did not ask (exit {done.returncode})")
        with open(report) as f:
            peak_kib, seconds = f.read().split()[-2:]
        figures["cases"].append({"shape": shape, "bytes": os.path.getsize(path),
                                 "peak_bytes": int(peak_kib) * 1024, "seconds": float(seconds)})
    os.remove(path)
    return figures


def registry_memory_rows(figures, short):
    rows = []
    for case in figures["cases"]:
        times = case["peak_bytes"] / case["bytes"]
        rows.append(("Registry memory: " + case["shape"].split(",")[0],
                     "%.1f MiB" % (case["peak_bytes"] / 2**20),
                     "file: %.1f MiB%s" % (case["bytes"] / 2**20,
                                           ", UTF-16" if "UTF-16" in case["shape"] else ""),
                     "x%.2f in %.1f s" % (times, case["seconds"]),
                     "<= %.0f x file" % figures["goal"],
                     verdict(times <= figures["goal"], short)))
    return rows


# ---- finding the game's prefix --------------------------------------------
# A home of many prefixes, each user.reg of some 10 MB whose game key (in one
# prefix only) comes after every other key: `plovik-update --list` reads
# each file to its end but one.

SEARCH_PREFIXES = 50
SEARCH_USER_REG_KEYS = 105_000  # some 10 MB of user.reg
SEARCH_GOAL_S = 2.0


def bench_search(args, work):
    count = 5 if args.short else SEARCH_PREFIXES
    home = tempfile.mkdtemp(prefix="search-", dir=work)
    try:
        with_game = wine_user_reg(SEARCH_USER_REG_KEYS)
        without = with_game[:with_game.index(b"[" + registry.GAME_KEY_IN_USER_REG.encode("ascii"))]
        for n in range(count):
            prefix = os.path.join(home, ".PlayOnLinux", "wineprefix", f"game{n:02d}")
            os.makedirs(prefix)
            with open(os.path.join(prefix, "user.reg"), "wb") as f:
                f.write(with_game if n == count - 1 else without)
        env = dict(os.environ, HOME=home)
        for name in [k for k in env if k.startswith(("XDG_", "PLOVIK_")) or k == "WINEPREFIX"]:
            del env[name]
        seconds = []
        for _ in range(args.registry_runs):
            started = time.perf_counter()
            done = subprocess.run([args.program, "--list"], env=env, capture_output=True)
            seconds.append(time.perf_counter() - started)
            if done.returncode != 0 or done.stdout.count(b"\n") != 1:
                raise RuntimeError(f"--list over {count} prefixes: {done}")
    finally:
        shutil.rmtree(home)
    return {"prefixes": count, "user_reg_bytes": len(with_game), "runs": args.registry_runs,
            "median_s": statistics.median(seconds), "seconds": seconds, "goal_s": SEARCH_GOAL_S}


# A Lutris record nested a million levels deep beside one prefix with the
# game: the search refuses it at once, where reading it whole took time in
# the square of its depth.
DEEP_RECORD_LEVELS = 1_000_000
DEEP_RECORD_GOAL_S = 0.5


def bench_deep_record(args, work):
    home = tempfile.mkdtemp(prefix="deep-", dir=work)
    try:
        games = os.path.join(home, ".config", "lutris", "games")
        os.makedirs(games)
        with open(os.path.join(games, "deep-1700000000.yml"), "w") as f:
            f.write("game: " + "[" * DEEP_RECORD_LEVELS + "\n")
        prefix = os.path.join(home, ".wine")
        os.makedirs(prefix)
        with open(os.path.join(prefix, "user.reg"), "wb") as f:
            f.write(wine_user_reg(10))
        env = dict(os.environ, HOME=home)
        for name in [k for k in env if k.startswith(("XDG_", "PLOVIK_")) or k == "WINEPREFIX"]:
            del env[name]
        seconds = []
        for _ in range(args.registry_runs):
            started = time.perf_counter()
            done = subprocess.run([args.program, "--list"], env=env, capture_output=True)
            seconds.append(time.perf_counter() - started)
            if done.returncode != 0 or b"nested deeper than" not in done.stderr:
                raise RuntimeError(f"--list beside a deep record: {done}")
    finally:
        shutil.rmtree(home)
    return {"levels": DEEP_RECORD_LEVELS, "runs": args.registry_runs,
            "median_s": statistics.median(seconds), "seconds": seconds,
            "goal_s": DEEP_RECORD_GOAL_S}


def deep_record_row(deep, short):
    return ("Search: a record %s levels deep --list" % f"{deep['levels']:,}",
            "%.0f ms" % (deep["median_s"] * 1e3), "Lutris, 1 MiB", "",
            "<= %.1f s" % deep["goal_s"], verdict(deep["median_s"] <= deep["goal_s"], short))


def search_row(search, short):
    return ("Search: %d prefixes --list" % search["prefixes"], "%.0f ms" % (search["median_s"] * 1e3),
            "user.reg %.1f MiB each" % (search["user_reg_bytes"] / 2**20), "",
            "<= %.1f s" % search["goal_s"], verdict(search["median_s"] <= search["goal_s"], short))


# ---- Wine -----------------------------------------------------------------

def bench_wine(args, work):
    wine = Wine(os.path.join(work, "prefix"), [args.wine_exe, args.boxdriver, args.one_box],
                {"TZ": "Asia/Tokyo"})
    if not wine.runnable():
        return None
    carried = resources.by_type_and_name(resources.of_file(args.wine_exe))
    payloads = {row["type"]: carried[(row["type"], row["id"])] for row in facts.PAYLOADS}
    wine.make_prefix()
    game = wine.host_path(GAME)
    if os.path.lexists(game):
        shutil.rmtree(game)
    lay_down(wine.host_path)
    reg = os.path.join(work, "game.reg")
    with open(reg, "wb") as f:
        f.write(game_registry([registry.UNMANAGED_WINDOWS]))
    json_out = os.path.join(work, "hyperfine.json")
    helper = [wine.loaders[args.boxdriver], args.boxdriver, "--timeout=60"]
    with contextlib.ExitStack() as stack:
        display = stack.enter_context(xvfb.display())
        stack.callback(wine.stop)
        env = dict(wine.env, DISPLAY=display)
        # One server for all runs, as a user's session has.
        subprocess.run(["wineserver", "-p"], env=env, check=True)
        if wine.regedit(reg, display) != 0:
            raise RuntimeError("regedit failed")
        commands = [shlex.join(helper + ["yes,ok", dos_path(args.wine_exe)]),
                    shlex.join(helper + ["ok", dos_path(args.one_box)])]
        warmup = 0 if args.short else 1
        subprocess.run(["hyperfine", "--runs", str(args.wine_runs), "--warmup", str(warmup),
                        "--style", "basic", "--export-json", json_out,
                        "--command-name", "updater", "--command-name", "one_box"] + commands,
                       env=env, check=True, stdout=subprocess.DEVNULL)
    check_updated(wine.host_path, payloads, "Windows program")
    with open(json_out) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    return {"runs": args.wine_runs, "updater_median_s": results["updater"]["median"],
            "one_box_median_s": results["one_box"]["median"],
            "ratio": results["updater"]["median"] / results["one_box"]["median"]}


# ---- the table ------------------------------------------------------------

def verdict(met, short):
    return "not judged" if short else ("yes" if met else "NO")


def ms(seconds):
    return "%.1f ms" % (seconds * 1e3)


def mib(count):
    return "%.1f MiB" % (count / 2**20)


def print_table(linux, memory, checks, registry_size, registry_memory, search, deep, wine,
                short):
    line = "%-48s %-10s %-12s %-12s %-20s %-16s %s"
    print(line % ("measure", "updater", "design floor", "raw floor", "ratio: design (raw)",
                  "goal", "met"))
    for figure, name, goal in (("cpu", "CPU, user + system", CPU_GOAL),
                               ("wall", "wall", WALL_GOAL)):
        ratio = linux[f"{figure}_ratio_design"]
        print(line % ("Linux full update: %s" % name, ms(linux[f"program_{figure}_median_s"]),
                      ms(linux[f"design_{figure}_median_s"]), ms(linux[f"raw_{figure}_median_s"]),
                      "%.3f (%.3f)" % (ratio, linux[f"{figure}_ratio_raw"]), "<= %.2f" % goal,
                      verdict(ratio <= goal, short)))
    print(line % ("  of it system CPU", ms(linux["program_system_median_s"]),
                  ms(linux["design_system_median_s"]), ms(linux["raw_system_median_s"]), "", "",
                  ""))
    print(line % ("  (medians of %d rounds, load %.1f to %.1f)" % (linux["rounds"], *linux["load"]),
                  "", "", "", "", "", ""))
    for row in memory:
        peak = row["program_peak_bytes"]
        print(line % ("Peak memory, payloads x%d" % row["scale"], mib(peak),
                      mib(row["design_peak_bytes"]), "",
                      "largest %s" % mib(row["largest_payload_bytes"]),
                      "<= %s" % mib(row["goal_bytes"]), verdict(peak <= row["goal_bytes"], short)))
    for row in checks:
        for figure, name in (("cpu", "CPU"), ("wall", "wall")):
            print(line % ("The exe's checks alone, x%d: %s" % (row["scale"], name),
                          ms(row[f"checks_{figure}_median_s"]),
                          "sha256sum: %s" % ms(row[f"sha256sum_{figure}_median_s"]), "",
                          "%.3f" % row[f"{figure}_ratio"],
                          "<= %.1f" % row["goal"] if figure == "cpu" else "",
                          verdict(row["cpu_ratio"] <= row["goal"], short)
                          if figure == "cpu" else ""))
    for index, case in enumerate(registry_size["cases"]):
        if index == 0:
            goal = "x%.1f at 100,000" % registry_size["growth"]
            met = "<= %d: %s" % (GROWTH_GOAL, verdict(registry_size["growth"] <= GROWTH_GOAL,
                                                      short))
        else:
            goal = "<= %.1f s" % QUESTION_GOAL_S
            met = verdict(case["median_s"] <= QUESTION_GOAL_S, short)
        print(line % ("To the question: " + case["name"], "%.0f ms" % (case["median_s"] * 1e3),
                      "", "", mib(case["bytes"]), goal, met))
    for row in (registry_memory_rows(registry_memory, short) +
                [search_row(search, short), deep_record_row(deep, short)]):
        name, figure, beside, ratio, goal, met = row
        print(line % (name, figure, "", "", "%s, %s" % (beside, ratio) if ratio else beside,
                      goal, met))
    if wine:
        print(line % ("Wine full update, median of %d" % wine["runs"],
                      "%.0f ms" % (wine["updater_median_s"] * 1e3),
                      "one box: %.0f ms" % (wine["one_box_median_s"] * 1e3), "",
                      "ratio %.2f" % wine["ratio"], "", ""))
    else:
        print(line % ("Wine full update", "", "", "", "not run: no wine64 here", "", ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("program", "exe", "design", "raw", "checks", "payloads", "scaled-dir",
                   "wine-exe", "one-box", "boxdriver", "work", "out"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--rounds", type=int, default=60,
                        help="rounds of Linux runs (the program and each floor once)")
    parser.add_argument("--wine-runs", type=int, default=5)
    parser.add_argument("--registry-runs", type=int, default=3,
                        help="runs to the question for each registry size")
    parser.add_argument("--short", action="store_true",
                        help="each measure once, no warm-up, no figure judged")
    args = parser.parse_args()
    if args.short:
        args.rounds, args.wine_runs, args.registry_runs = 1, 1, 1
    os.makedirs(args.work, exist_ok=True)
    # The release is signed: the program checks the signature's digest too.
    carrier = Carrier(args.program, signed_copy(args.exe, args.work, "x1"), args.payloads)

    linux_dir = tempfile.mkdtemp(prefix="linux-", dir=args.work)
    try:
        install = LinuxInstall(linux_dir)
        linux = bench_linux(args, install, carrier)
        registry_size = bench_registry(args, install, carrier)
        registry_memory = bench_registry_memory(args, install, linux_dir, carrier)
    finally:
        shutil.rmtree(linux_dir)
    memory = bench_memory(args, args.work, carrier)
    checks = bench_checks(args, args.work, carrier)
    search = bench_search(args, args.work)
    deep = bench_deep_record(args, args.work)
    wine = bench_wine(args, args.work)

    print_table(linux, memory, checks, registry_size, registry_memory, search, deep, wine,
                args.short)
    with open(args.out, "w") as f:
        json.dump({"short": args.short, "linux": linux, "memory": memory, "checks": checks,
                   "registry_size": registry_size, "registry_memory": registry_memory,
                   "search": search, "deep_record": deep, "wine": wine}, f,
                  indent=2)
    print(f"figures written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
