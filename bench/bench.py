#!/usr/bin/python3
"""The updater's full update against the floor under it; run by scripts/bench.sh.

    bench.py --program P --exe X --raw R --payloads DIR --wine-exe E --one-box B
             --boxdriver D --work DIR --out JSON [--runs N] [--wine-runs N] [--short]

1. Linux: the Linux program's full update from the exe X (answered Yes on
   standard input) against raw_update (map the warm payload files DIR, which
   X carries, write each in one write
   into a file opened with O_DSYNC, set their times; the rows on its command
   line), in pairs, alternating which goes first, N pairs; wall and user CPU medians and the median of the
   pairs' wall ratios (goal: at most 1.05).
2. Memory: the Linux program's peak resident set (/usr/bin/time) against
   its image and the exe it maps, plus the largest payload (goal: at most
   1 MiB above).
3. Wine: the Windows program's full update under wine64, its two boxes
   answered by the box helper, against one_box.exe (one box, answered by the
   same helper), in the same prefix, timed with hyperfine.
4. Registry size: the Linux program's time from its start to the question,
   on a generated Wine user.reg of 10,000 and 100,000 keys, one of 100,000
   values in the game's key, and a regedit export (UTF-16) of 100,000 keys;
   median of N runs each (goal: 100,000 keys within 1 s, and at most 12
   times the time of 10,000).
5. Registry memory: the Linux program's peak resident set (/usr/bin/time)
   on registry files of 64 MiB (4 MiB with --short) in the worst shapes for
   memory (blank lines; one-line keys, in a user.reg and in a UTF-16
   export) and a realistic one, each with the game's key last, against the
   file's size (goal: at most 4 times).

Every measure checks afterwards that the files hold the payloads and their
times, and fails otherwise. --short runs each measure once and judges no
figure: it shows that the bench works, not how fast the program is.

The payloads' names, sizes, directories and times come from the release's
fixture (tests/pylib/facts.py). Prints one table and writes the figures to
JSON.
"""

import argparse
import contextlib
import json
import os
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from pylib import facts, registry, resources, xvfb  # noqa: E402
from pylib.wine import Wine, dos_path  # noqa: E402

RATIO_GOAL = 1.05
QUESTION_GOAL_S = 1.0  # from the start to the question, 100,000 keys
GROWTH_GOAL = 12  # 100,000 keys against 10,000
MEMORY_GOAL = 1 << 20  # bytes above the images (program and exe) plus the largest payload
GAME = "C:\\Game"  # the game directory, on Wine's drive C: or the Linux program's
OLD_TIME = 1081080000  # the old files' last-write time (2004-04-04)


def target(row):
    """A row's target path under the game directory, in Windows form."""
    directory = GAME + ("\\" + row["value"] if row["value"] else "")
    return directory + "\\" + row["file"]


def game_values():
    """The game key's values: each directory value naming its directory."""
    values = {"": GAME + "\\"}
    values.update({row["value"]: GAME + "\\" + row["value"] for row in facts.PAYLOADS
                   if row["value"]})
    return values


def game_registry(extra_keys=()):
    """A regedit file with the game's key."""
    return registry.reg_file(list(extra_keys) + [("HKEY_CURRENT_USER\\" + facts.KEY,
                                                   game_values())])


def lay_down(host_path):
    """Old files at every target; host_path maps a Windows path to the host."""
    for row in facts.PAYLOADS:
        path = host_path(target(row))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"old " + row["file"].encode() + b"\n")
        os.utime(path, (OLD_TIME, OLD_TIME))


def check_updated(host_path, payloads, who):
    """Raises when a target lacks its payload's bytes or last-write time.

    payloads: resource type -> the bytes the target must hold.
    """
    for row in facts.PAYLOADS:
        path = host_path(target(row))
        with open(path, "rb") as f:
            if f.read() != payloads[row["type"]]:
                raise RuntimeError(f"{who}: {path} does not hold payload {row['type']}")
        if os.stat(path).st_mtime != facts.last_write_utc_seconds(row):
            raise RuntimeError(f"{who}: {path} lacks the last-write time {row['last_write']}")


def payload_files(payload_dir):
    """Resource type -> bytes of the payload files, checked against the fixture's sizes."""
    payloads = {}
    for row in facts.PAYLOADS:
        with open(os.path.join(payload_dir, row["file"]), "rb") as f:
            payloads[row["type"]] = f.read()
        if len(payloads[row["type"]]) != row["size"]:
            raise RuntimeError(f"{row['file']} in {payload_dir} is not {row['size']} bytes")
    return payloads


# ---- Linux ----------------------------------------------------------------

class LinuxInstall:
    """A game install in a directory that stands for drive C:, and its registry file."""

    def __init__(self, drive_c):
        self.drive_c = drive_c
        registry_path = os.path.join(drive_c, "user.reg")
        with open(registry_path, "wb") as f:
            f.write(game_registry())
        lay_down(self.host_path)
        self.env = dict(os.environ, TZ="Asia/Tokyo", PLOVIK_DRIVE_C=drive_c,
                        PLOVIK_REGISTRY=registry_path)

    def host_path(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C", windows_path
        return os.path.join(self.drive_c, *[part for part in rest.split("\\") if part])


def raw_command(args, install):
    """raw_update with the release's rows: file, size, target, stamp."""
    game = install.host_path(GAME)
    command = [args.raw, args.payloads, game]
    for row in facts.PAYLOADS:
        command += [row["file"], str(row["size"]),
                    os.path.relpath(install.host_path(target(row)), game),
                    str(facts.last_write_utc_seconds(row))]
    return command


def quiet(command, **options):
    """Runs command to its end; what it says on standard error (the Linux
    program's lines before its question) only when it fails."""
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **options)
    if done.returncode != 0:
        raise RuntimeError(f"{shlex.join(command)}: exit {done.returncode}: "
                           f"{done.stderr.decode(errors='replace')}")


def timed(command, answers, env=None):
    """Runs command to its end: (wall, user CPU, system CPU), in seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.perf_counter()
    quiet(command, stdin=answers, env=env)
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime


def bench_linux(args, install, payloads, answers_path):
    with open(answers_path, "rb") as answers:
        def program():
            answers.seek(0)
            return timed([args.program, args.exe], answers, install.env)

        raw_line = raw_command(args, install)

        def raw():
            answers.seek(0)  # the same standard input, which it does not read
            return timed(raw_line, answers)

        if not args.short:
            program(), raw()  # warm the page cache and the directories
        runs = {"program": [], "raw": []}
        for pair in range(args.runs):
            # Alternate which goes first, so that neither always follows the other.
            order = [("program", program), ("raw", raw)]
            for name, step in order if pair % 2 == 0 else reversed(order):
                runs[name].append(step())
                check_updated(install.host_path, payloads, name)
    figures = {"pairs": args.runs}
    for index, figure in enumerate(("wall", "user", "system")):
        for name, values in runs.items():
            figures[f"{name}_{figure}_s"] = [run[index] for run in values]
            figures[f"{name}_{figure}_median_s"] = statistics.median(run[index] for run in values)
    figures["ratio"] = statistics.median(
        p / r for p, r in zip(figures["program_wall_s"], figures["raw_wall_s"]))
    figures["ratio_goal"] = RATIO_GOAL
    return figures


def bench_memory(args, install, payloads, answers_path, work):
    lay_down(install.host_path)
    report = os.path.join(work, "time.txt")
    with open(answers_path, "rb") as answers:
        quiet(["/usr/bin/time", "-f", "%M", "-o", report, args.program, args.exe],
              stdin=answers, env=install.env)
    check_updated(install.host_path, payloads, "program")
    with open(report) as f:
        peak = int(f.read().split()[-1]) * 1024
    # The exe's pages that the program reads count as its own image's did.
    image = os.path.getsize(args.program) + os.path.getsize(args.exe)
    largest = max(row["size"] for row in facts.PAYLOADS)
    return {"peak_bytes": peak, "image_bytes": image, "largest_payload_bytes": largest,
            "above_bytes": peak - image - largest, "above_goal_bytes": MEMORY_GOAL}


# ---- registry size --------------------------------------------------------

def wine_escaped(text):
    """A name or string as Wine's user.reg writes it: each UTF-16 unit above 127 as \\x%04x."""
    text = text.replace("\\", "\\\\").replace('"', '\\"')
    units = text.encode("utf-16-le")
    return "".join(chr(u) if u < 128 else "\\x%04x" % u
                   for u in (int.from_bytes(units[i:i + 2], "little")
                             for i in range(0, len(units), 2)))


def wine_user_reg(keys, values_in_game_key=0):
    """A Wine user.reg: `keys` filler keys of two values each before the game's key."""
    lines = ["WINE REGISTRY Version 2", ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000",
             "", "#arch=win32", ""]
    for k in range(keys):
        lines += [f"[Software\\\\Filler{k // 1000:03d}\\\\Key{k:06d}] 1700000000",
                  f"#time=1d{k:014x}", f'"Name"="value {k}"', '"Count"=dword:%08x' % k, ""]
    lines.append(f"[{wine_escaped(facts.KEY)}] 1700000000")
    for name, text in game_values().items():
        lines.append(("@" if name == "" else f'"{wine_escaped(name)}"') + f'="{wine_escaped(text)}"')
    lines += [f'"Extra{v:06d}"="x{v}"' for v in range(values_in_game_key)]
    return ("\n".join(lines) + "\n").encode("ascii")


def export_reg(keys):
    """A regedit export (UTF-16) of `keys` filler keys and the game's key."""
    filler = [(f"HKEY_CURRENT_USER\\Software\\Filler{k // 1000:03d}\\Key{k:06d}",
               {"Name": f"value {k}"}) for k in range(keys)]
    return registry.reg_file(filler + [("HKEY_CURRENT_USER\\" + facts.KEY, game_values())])


def until_question(program, exe, env):
    """Seconds from the program's start to its question, which it is then answered No."""
    started = time.perf_counter()
    # Its lines on standard error (the question among them, with no terminal
    # in its own session) fit the pipe, read at the end.
    child = subprocess.Popen([program, exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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


def bench_registry(args, install):
    cases = [("user.reg, 10,000 keys", wine_user_reg(10_000)),
             ("user.reg, 100,000 keys", wine_user_reg(100_000)),
             ("user.reg, 100,000 values in a key", wine_user_reg(0, 100_000)),
             ("export, 100,000 keys", export_reg(100_000))]
    figures = {"runs": args.registry_runs, "cases": []}
    path = install.env["PLOVIK_REGISTRY"]
    with open(path, "rb") as f:
        kept = f.read()
    try:
        for name, data in cases:
            with open(path, "wb") as f:
                f.write(data)
            seconds = [until_question(args.program, args.exe, install.env)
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
        export = registry.reg_file([("HKEY_CURRENT_USER\\" + facts.KEY, game_values())])
        head, rest = export.decode("utf-16-le").split("\r\n\r\n", 1)
        count = (size - len(export)) // 56
        keys = "".join("[HKEY_CURRENT_USER\\%x]\r\n" % k
                       for k in range(1 << 20, (1 << 20) + count))
        return (head + "\r\n\r\n" + keys + rest).encode("utf-16-le")
    return wine_user_reg(size // 120)  # realistic: keys of two values, about 110 bytes each


def bench_registry_memory(args, install, work):
    size = (4 if args.short else 64) << 20  # the program's limit
    path = os.path.join(work, "shaped.reg")
    report = os.path.join(work, "shaped-time.txt")
    figures = {"goal": REGISTRY_MEMORY_GOAL, "cases": []}
    for shape in ("blank lines", "one-line keys", "one-line keys, UTF-16 export", "realistic"):
        with open(path, "wb") as f:
            f.write(shaped_registry(shape, size))
        done = subprocess.run(["/usr/bin/time", "-f", "%M %e", "-o", report, args.program],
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
        without = with_game[:with_game.index(b"[" + wine_escaped(facts.KEY).encode("ascii"))]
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


def print_table(linux, memory, registry_size, registry_memory, search, wine, short):
    rows = [
        ("Linux full update, %d pairs" % linux["pairs"],
         "%.1f ms" % (linux["program_wall_median_s"] * 1e3),
         "raw C: %.1f ms" % (linux["raw_wall_median_s"] * 1e3),
         "ratio %.3f" % linux["ratio"], "<= %.2f" % RATIO_GOAL,
         verdict(linux["ratio"] <= RATIO_GOAL, short)),
        ("  user CPU, medians", "%.1f ms" % (linux["program_user_median_s"] * 1e3),
         "raw C: %.1f ms" % (linux["raw_user_median_s"] * 1e3), "", "", ""),
        ("  system CPU, medians", "%.1f ms" % (linux["program_system_median_s"] * 1e3),
         "raw C: %.1f ms" % (linux["raw_system_median_s"] * 1e3), "", "", ""),
        ("Linux peak memory", "%.2f MiB" % (memory["peak_bytes"] / 2**20),
         "image+largest: %.2f MiB" % ((memory["image_bytes"] + memory["largest_payload_bytes"])
                                      / 2**20),
         "above by %.2f MiB" % (memory["above_bytes"] / 2**20), "<= 1.00 MiB above",
         verdict(memory["above_bytes"] <= MEMORY_GOAL, short)),
    ]
    for index, case in enumerate(registry_size["cases"]):
        goal, met = "", ""
        if index == 0:
            goal = "100,000 x%.1f" % registry_size["growth"]
            met = "<= %d: %s" % (GROWTH_GOAL, verdict(registry_size["growth"] <= GROWTH_GOAL,
                                                      short))
        else:
            goal = "<= %.1f s" % QUESTION_GOAL_S
            met = verdict(case["median_s"] <= QUESTION_GOAL_S, short)
        rows.append(("To the question: " + case["name"].split(",")[0],
                     "%.0f ms" % (case["median_s"] * 1e3),
                     case["name"].split(", ")[1], "%.1f MiB" % (case["bytes"] / 2**20), goal,
                     met))
    rows += registry_memory_rows(registry_memory, short)
    rows.append(search_row(search, short))
    if wine:
        rows.append(("Wine full update, median of %d" % wine["runs"],
                     "%.0f ms" % (wine["updater_median_s"] * 1e3),
                     "one box: %.0f ms" % (wine["one_box_median_s"] * 1e3),
                     "ratio %.2f" % wine["ratio"], "", ""))
    else:
        rows.append(("Wine full update", "", "", "not run: no wine64 here", "", ""))
    line = "%-30s %-10s %-28s %-23s %-18s %s"
    print(line % ("measure", "updater", "floor", "", "goal", "met"))
    for row in rows:
        print(line % row)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("program", "exe", "raw", "payloads", "wine-exe", "one-box", "boxdriver", "work",
                   "out"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--runs", type=int, default=25, help="pairs of Linux runs")
    parser.add_argument("--wine-runs", type=int, default=5)
    parser.add_argument("--registry-runs", type=int, default=3,
                        help="runs to the question for each registry size")
    parser.add_argument("--short", action="store_true",
                        help="each measure once, no warm-up, no figure judged")
    args = parser.parse_args()
    if args.short:
        args.runs, args.wine_runs, args.registry_runs = 1, 1, 1
    os.makedirs(args.work, exist_ok=True)
    payloads = payload_files(args.payloads)
    carried = resources.by_type_and_name(resources.of_file(args.exe))
    if any(carried[(row["type"], row["id"])] != payloads[row["type"]] for row in facts.PAYLOADS):
        raise RuntimeError(f"{args.exe} does not carry the payloads in {args.payloads}")

    linux_dir = tempfile.mkdtemp(prefix="linux-", dir=args.work)
    try:
        install = LinuxInstall(linux_dir)
        answers_path = os.path.join(linux_dir, "answers.txt")
        with open(answers_path, "wb") as f:
            f.write(b"y\n")
        linux = bench_linux(args, install, payloads, answers_path)
        memory = bench_memory(args, install, payloads, answers_path, linux_dir)
        registry_size = bench_registry(args, install)
        registry_memory = bench_registry_memory(args, install, linux_dir)
    finally:
        shutil.rmtree(linux_dir)
    search = bench_search(args, args.work)
    wine = bench_wine(args, args.work)

    print_table(linux, memory, registry_size, registry_memory, search, wine, args.short)
    with open(args.out, "w") as f:
        json.dump({"short": args.short, "linux": linux, "memory": memory,
                   "registry_size": registry_size, "registry_memory": registry_memory,
                   "search": search, "wine": wine}, f,
                  indent=2)
    print(f"figures written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
