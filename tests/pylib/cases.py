"""The command line of the Wine tests: named cases, run one at a time.

    args = cases.parse(__doc__, names, required=["--exe", ...], optional=[...])
    if args.list: ...
    return cases.run_each(args.cases, run_one, "e2e")

run_one(name, scratch) gives the case's failures (an empty list: passed).
"""

import argparse
import time

from pylib.scratch import scratch_dir


def parse(doc, names, required, optional=()):
    """The parsed arguments; --list alone, or every required option and known case names."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in list(required) + list(optional):
        parser.add_argument(option)
    parser.add_argument("--list", action="store_true", help="print the case names")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    if args.list:
        return args
    given = [getattr(args, option[2:].replace("-", "_")) for option in required]
    if not all(given) or not args.cases:
        parser.error(", ".join(required) + " and at least one case are needed")
    unknown = [name for name in args.cases if name not in names]
    if unknown:
        parser.error("unknown cases: " + ", ".join(unknown))
    return args


def print_list(names):
    """The case names as CMake reads a list."""
    print(";".join(names), end="")
    return 0


def run_each(names, run_one, purpose):
    """Runs each case in a scratch directory of its own; 1 when any failed, else 0."""
    failed = []
    for name in names:
        print(f"=== {name}")
        started = time.monotonic()
        with scratch_dir(purpose) as scratch:
            failures = run_one(name, scratch)
        for failure in failures:
            print("FAIL " + failure)
        print(f"--- {name}: {'FAILED' if failures else 'passed'} "
              f"({time.monotonic() - started:.1f} s)")
        if failures:
            failed.append(name)
    return 1 if failed else 0
