#!/usr/bin/python3
"""Reports what the built updater weighs and lists the release.

    report_size.py EXE LIMIT PAYLOAD_DIR PAYLOAD...

Prints the executable's size split into the payloads it carries and the
rest (code, headers, icon, version block), then a manifest: the size and
SHA-256 of the executable and of each payload (files in PAYLOAD_DIR).
Fails when the rest is over LIMIT bytes.
"""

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
    if len(argv) < 5:
        raise SystemExit(__doc__)
    exe, limit, payload_dir = argv[1], int(argv[2]), argv[3]
    files = [exe] + [os.path.join(payload_dir, name) for name in argv[4:]]
    sizes = [os.path.getsize(path) for path in files]
    payloads = sum(sizes[1:])
    overhead = sizes[0] - payloads
    name = os.path.basename(exe)
    print(f"{name}: {sizes[0]} bytes, payloads {payloads}, overhead {overhead} (limit {limit})")
    print("Release manifest:")
    for path, size in zip(files, sizes):
        print(f"  {os.path.basename(path):<18} {size:>9}  sha256 {sha256(path)}")
    if overhead > limit:
        print(f"{name}: overhead {overhead} bytes is {overhead - limit} over the limit of {limit}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
