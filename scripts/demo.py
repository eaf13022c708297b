#!/usr/bin/python3
"""The updater at work on a demo game install in a throwaway Wine prefix.

    demo.py --exe EXE --boxdriver BOXDRIVER [--pictures DIR] [--keep]

Makes a prefix of its own with the game's registry key (both values), the
game and library directories and old files, runs EXE under BOXDRIVER and
prints the boxes shown and the three files before and after. With $DISPLAY
set the boxes appear there and the user answers them; without it they
appear on a private Xvfb display and the box helper answers Yes, then OK,
saving a PNG picture of each box in DIR (--pictures) first.

Only what this script made is stopped or removed afterwards: its prefix
(kept with --keep, together with a copy of EXE beside it, as a player
would have downloaded it, for the Linux program), its Xvfb server.
"""

import argparse
import contextlib
import datetime
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from pylib import facts, registry, resources, test_game, xvfb  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402
from pylib.wine import Wine, dos_path  # noqa: E402

# The test game's layout (tests/pylib/test_game.py) where a player's install lies.
GAME = "C:\\Program Files\\Trevalune\\PLOVIKアイランド"
LIBRARY = test_game.library_in(GAME)
OLD_TIME = datetime.datetime(2005, 11, 18, 12, 0, 0).timestamp()  # Japan time (TZ)


def targets():
    """(payload row, Windows path) for the three files of the demo install."""
    return list(zip(facts.PAYLOADS, test_game.targets(GAME, LIBRARY)))


def report_files(wine, carried):
    """Prints the three files; True when each holds its resource's bytes."""
    all_same = True
    for row, path in targets():
        host = wine.host_path(path)
        with open(host, "rb") as f:
            data = f.read()
        seconds = os.stat(host).st_mtime
        local = datetime.datetime.fromtimestamp(seconds)
        utc = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
        same = data == carried[(row["type"], row["id"])]
        all_same = all_same and same
        print(f"{path}\n"
              f"    {len(data):,} bytes, SHA-256 {hashlib.sha256(data).hexdigest()}\n"
              f"    last written {local:%Y-%m-%d %H:%M:%S} Japan time "
              f"({utc:%Y-%m-%d %H:%M:%S} UTC)\n"
              f"    {'the same bytes as' if same else 'not the bytes of'} resource "
              f"{row['type']} {row['id']} in the exe")
    return all_same


def report_boxes(lines):
    for line in lines:
        record = json.loads(line)
        if "exit" in record:
            print(f"PlovikUpdate.exe ended with exit code {record['exit']}")
            continue
        buttons = "  ".join("[" + b["text"].replace("&", "") + "]" for b in record["buttons"])
        print(f"Box {record['box']}: caption {record['caption']}, icon {record['icon']}, "
              f"owner window: {'yes' if record['owner'] else 'none'}")
        for text_line in record["text"].split("\n"):
            print("    | " + text_line)
        answered = {"wait": "answered on your display"}.get(record["answer"] or "",
                                                              f"answered {record['answer']}")
        print(f"    {buttons}   ({answered})")


def to_png(bitmap, png):
    """Converts a BMP file to PNG with netpbm."""
    with open(png, "wb") as out:
        decoded = subprocess.run(["bmptopnm", bitmap], check=True, capture_output=True).stdout
        subprocess.run(["pnmtopng", "-compression", "9"], input=decoded, stdout=out, check=True,
                       stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--boxdriver", required=True)
    parser.add_argument("--pictures", help="directory for box-N.png (private display only)")
    parser.add_argument("--keep", action="store_true", help="keep the prefix afterwards")
    args = parser.parse_args()
    on_screen = bool(os.environ.get("DISPLAY"))

    with contextlib.ExitStack() as stack:
        if args.keep:
            work = os.path.join("/tmp", f"plovik-demo-{os.getpid()}")
            os.makedirs(work)
        else:
            work = stack.enter_context(scratch_dir("demo"))
        wine = Wine(os.path.join(work, "prefix"), [args.exe, args.boxdriver],
                    {"TZ": "Asia/Tokyo"})
        if not wine.runnable():
            print(f"demo: this host cannot run {args.exe} under Wine", file=sys.stderr)
            return 1
        display = os.environ["DISPLAY"] if on_screen else stack.enter_context(xvfb.display())
        print(f"=== Creating a throwaway Wine prefix in {wine.prefix} (may take a few minutes)")
        wine.make_prefix()
        stack.callback(wine.stop)  # the prefix is this script's own

        for _, path in targets():
            host = wine.host_path(path)
            os.makedirs(os.path.dirname(host), exist_ok=True)
            with open(host, "w") as f:
                f.write(f"old {os.path.basename(host)}, ver1.00\n")
            os.utime(host, (OLD_TIME, OLD_TIME))
        keys = [] if on_screen else [registry.UNMANAGED_WINDOWS]
        keys.append(("HKEY_CURRENT_USER\\" + facts.KEY, test_game.values(GAME + "\\", LIBRARY)))
        reg_path = os.path.join(work, "demo.reg")
        with open(reg_path, "wb") as f:
            f.write(registry.reg_file(keys))
        if wine.regedit(reg_path, display) != 0:
            print("demo: regedit failed", file=sys.stderr)
            return 1

        carried = resources.by_type_and_name(resources.of_file(args.exe))
        print("\n=== The install before the update")
        report_files(wine, carried)

        print("\n=== Running PlovikUpdate.exe")
        if on_screen:
            print(f"    Its boxes appear on your display ({display}); answer them there.")
            command = ["--timeout=0", "wait,wait"]
        else:
            print(f"    Its boxes appear on a private Xvfb display ({display}); "
                  "the box helper answers Yes, then OK.")
            command = ["--timeout=120", "yes,ok"]
            if args.pictures:
                command.insert(0, "--pictures=" + dos_path(work))
        started = time.monotonic()
        status, out, err = wine.run([args.boxdriver] + command + [dos_path(args.exe)], display,
                                    timeout=None if on_screen else 300)
        print(f"    ({time.monotonic() - started:.1f} s)")
        print("\n=== Boxes shown")
        report_boxes(out.decode("utf-8").splitlines())
        if status != 0:
            print(f"demo: the box helper failed ({status}): {err.decode(errors='replace')}",
                  file=sys.stderr)
            return 1
        if args.pictures and not on_screen:
            os.makedirs(args.pictures, exist_ok=True)
            for name in sorted(os.listdir(work)):
                if name.startswith("box-") and name.endswith(".bmp"):
                    png = os.path.join(args.pictures, name[:-4] + ".png")
                    to_png(os.path.join(work, name), png)
                    print(f"Picture: {png}")

        print("\n=== The install after the update")
        updated = report_files(wine, carried)
        if args.keep:
            wine.stop()  # its server ends before anything else reads the prefix
            print(f"\nThe demo prefix stays in {wine.prefix}")
            print(f"The demo's exe stays in {shutil.copy(args.exe, work)}")
        if not updated:
            print("demo: the files do not hold the program's payloads", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
