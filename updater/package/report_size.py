#!/usr/bin/python3
"""Reports what the built updater weighs and lists the release.

    report_size.py [--standins] [--signed SIGNED] EXE LIMIT PAYLOAD_DIR PAYLOAD...

Prints the executable's size split into the payloads it carries and the
rest (code, headers, icon, version block), then a manifest: the size and
SHA-256 of the executable, of its signed copy SIGNED and of each payload
(files in PAYLOAD_DIR). With --standins both say that the payloads are the
build's stand-ins, not a release. Fails when the rest is over LIMIT bytes.
"""

import argparse
import hashlib
import os
import sys


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--standins", action="store_true")
    parser.add_argument("--signed")
    parser.add_argument("exe")
    parser.add_argument("limit", type=int)
    parser.add_argument("payload_dir")
    parser.add_argument("payloads", nargs="+")
    args = parser.parse_args(argv[1:])

    payload_files = [os.path.join(args.payload_dir, name) for name in args.payloads]
    size = os.path.getsize(args.exe)
    payloads = sum(os.path.getsize(path) for path in payload_files)
    overhead = size - payloads
    name = os.path.basename(args.exe)
    kind = "stand-in payloads (not a release)" if args.standins else "payloads"
    print(f"{name}: {size} bytes, {kind} {payloads}, overhead {overhead} (limit {args.limit})")
    if args.standins:
        print("Manifest of a development build; its payloads are STAND-INS, not a release:")
    else:
        print("Release manifest:")
    signed = [args.signed] if args.signed else []
    for path in [args.exe] + signed + payload_files:
        print(f"  {os.path.basename(path):<23} {os.path.getsize(path):>9}  sha256 {sha256(path)}")
    if signed:
        print(f"  ({os.path.basename(args.signed)} differs on every signing; {name} does not)")
    if overhead > args.limit:
        print(f"{name}: overhead {overhead} bytes is {overhead - args.limit} over the limit of "
              f"{args.limit}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
