#!/usr/bin/python3
"""Payloads N times the release's sizes, for the bench's memory rows.

    scale_payloads.py N FROM_DIR TO_DIR FILE...

Each FILE of FROM_DIR is written to TO_DIR as its bytes N times over.
"""

import os
import sys


def main():
    scale, source, target, names = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    os.makedirs(target, exist_ok=True)
    for name in names:
        with open(os.path.join(source, name), "rb") as f:
            data = f.read()
        with open(os.path.join(target, name), "wb") as f:
            for _ in range(scale):
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
