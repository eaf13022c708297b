#!/usr/bin/python3
"""The updater's full update against the floor under it; run by scripts/bench.sh.

    bench.py --program P --raw R --payloads DIR --wine-exe E --one-box B
             --boxdriver D --work DIR --out JSON [--runs N] [--wine-runs N]

1. Linux: the Linux program's full update (answered Yes on standard input)
   against raw_update (read the three payloads warm, write them with
   O_DSYNC, set their times), alternating in one loop, N runs each; the
   median of each and their ratio (goal: at most 1.10).
2. Memory: the Linux program's peak resident set (/usr/bin/time) against
   its image plus the largest payload (goal: at most 1 MiB above).
3. Wine: the Windows program's full update, its two boxes answered by the
   box helper, against one_box.exe (one box, answered by the same helper),
   in the same prefix, timed with hyperfine.

Prints one table and writes the figures to JSON.
"""

import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import run_e2e  # noqa: E402  (the Wine, Xvfb and registry helpers of the end-to-end tests)

RATIO_GOAL = 1.10
MEMORY_GOAL = 1 << 20  # bytes above image plus largest payload
PAYLOADS = ("PLOVIK.vqs", "Brisel2.dll", "Ostrel14.dll")
REGISTRY = ("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Trevalune\\PLOVIKアイランド]\n"
            '@="C:\\\\Game\\\\"\n"DLL"="C:\\\\Game\\\\DLL"\n')


def linux_install(work):
    """A game install in work (drive C:) and the registry file naming it."""
    os.makedirs(os.path.join(work, "Game", "DLL"), exist_ok=True)
    registry = os.path.join(work, "user.reg")
    with open(registry, "w", encoding="utf-8") as f:
        f.write(REGISTRY)
    env = dict(os.environ, TZ="Asia/Tokyo", PLOVIK_DRIVE_C=work, PLOVIK_REGISTRY=registry)
    return env


def timed(command, **kwargs):
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - started


def bench_linux(args, work):
    env = linux_install(work)
    game = os.path.join(work, "Game")
    program = lambda: timed([args.program], input=b"y\n", env=env)  # noqa: E731
    raw = lambda: timed([args.raw, args.payloads, game])  # noqa: E731
    program(), raw()  # warm the page cache and the directories
    times = {"program": [], "raw": []}
    for run in range(args.runs):
        # Alternate which goes first, so that neither always follows the other.
        order = [("program", program), ("raw", raw)]
        for name, step in order if run % 2 == 0 else reversed(order):
            times[name].append(step())
    medians = {name: statistics.median(values) for name, values in times.items()}
    return times, medians, medians["program"] / medians["raw"]


def bench_memory(args, work):
    env = linux_install(work)
    report = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, args.program], input=b"y\n",
                   env=env, check=True, stdout=subprocess.DEVNULL)
    with open(report) as f:
        peak = int(f.read().split()[-1]) * 1024
    image = os.path.getsize(args.program)
    largest = max(os.path.getsize(os.path.join(args.payloads, name)) for name in PAYLOADS)
    return peak, image, largest


def bench_wine(args, work):
    wine = run_e2e.Wine(os.path.join(work, "prefix"), args.wine_exe, args.boxdriver)
    if not wine.runnable():
        return None
    wine.make_prefix()
    run_e2e.clear_install(wine, ["Game"])
    run_e2e.lay_down(wine, run_e2e.INSTALL)
    reg = os.path.join(work, "game.reg")
    with open(reg, "wb") as f:
        f.write(run_e2e.registry_file(run_e2e.BOTH_VALUES))
    json_out = os.path.join(work, "hyperfine.json")
    helper = [wine.loaders[1], args.boxdriver, "--timeout=60"]
    with run_e2e.xvfb() as display:
        env = dict(wine.env, DISPLAY=display)
        try:
            # One server for all runs, as a user's session has.
            subprocess.run(["wineserver", "-p"], env=env, check=True)
            subprocess.run([wine.loaders[1], "regedit", "/s", run_e2e.dos_path(reg)], env=env,
                           check=True)
            commands = [shlex.join(helper + ["yes,ok", run_e2e.dos_path(args.wine_exe)]),
                        shlex.join(helper + ["ok", run_e2e.dos_path(args.one_box)])]
            subprocess.run(["hyperfine", "--runs", str(args.wine_runs), "--warmup", "1",
                            "--style", "basic", "--export-json", json_out,
                            "--command-name", "updater", "--command-name", "one_box"] + commands,
                           env=env, check=True, stdout=subprocess.DEVNULL)
        finally:
            wine.stop()
    with open(json_out) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    return {name: results[name]["median"] for name in ("updater", "one_box")}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("program", "raw", "payloads", "wine-exe", "one-box", "boxdriver", "work",
                   "out"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--wine-runs", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    linux_dir = tempfile.mkdtemp(prefix="linux-", dir=args.work)
    try:
        times, medians, ratio = bench_linux(args, linux_dir)
        peak, image, largest = bench_memory(args, linux_dir)
    finally:
        shutil.rmtree(linux_dir)
    wine = bench_wine(args, args.work)

    above = peak - image - largest
    rows = [
        ("Linux full update, median of %d" % args.runs, "%.1f ms" % (medians["program"] * 1e3),
         "raw C: %.1f ms" % (medians["raw"] * 1e3), "ratio %.2f" % ratio,
         "goal <= %.2f" % RATIO_GOAL, ratio <= RATIO_GOAL),
        ("Linux peak memory", "%.2f MiB" % (peak / 2**20),
         "image+largest payload: %.2f MiB" % ((image + largest) / 2**20),
         "above by %.2f MiB" % (above / 2**20), "goal <= 1.00 MiB", above <= MEMORY_GOAL),
    ]
    if wine:
        rows.append(("Wine full update, median of %d" % args.wine_runs,
                     "%.0f ms" % (wine["updater"] * 1e3),
                     "one box: %.0f ms" % (wine["one_box"] * 1e3),
                     "ratio %.2f" % (wine["updater"] / wine["one_box"]), "", None))
    print("%-34s %-12s %-34s %-20s %-16s %s" % ("measure", "updater", "floor", "", "goal", "met"))
    for row in rows:
        met = "" if row[5] is None else ("yes" if row[5] else "NO")
        print("%-34s %-12s %-34s %-20s %-16s %s" % (row[:5] + (met,)))

    figures = {
        "linux": {"runs": args.runs, "program_s": times["program"], "raw_s": times["raw"],
                  "program_median_s": medians["program"], "raw_median_s": medians["raw"],
                  "ratio": ratio, "ratio_goal": RATIO_GOAL},
        "memory": {"peak_bytes": peak, "image_bytes": image, "largest_payload_bytes": largest,
                   "above_bytes": above, "above_goal_bytes": MEMORY_GOAL},
        "wine": None if wine is None else {
            "runs": args.wine_runs, "updater_median_s": wine["updater"],
            "one_box_median_s": wine["one_box"], "ratio": wine["updater"] / wine["one_box"]},
    }
    with open(args.out, "w") as f:
        json.dump(figures, f, indent=2)
    print(f"figures written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
