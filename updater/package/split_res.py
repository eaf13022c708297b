#!/usr/bin/python3
"""Writes out the standard resources of a compiled resource file.

    split_res.py RES OUTDIR

RES is windres's binary (.res) output. Every resource whose type is a
number (icon group 14, icon 3, version 16, ...) is written to
OUTDIR/<type>-<name>.bin, its bytes exactly as the Windows program carries
them; resources of named types (the payloads) are left alone, because the
build has those files already.
"""

import os
import struct
import sys


def read_id(data, offset):
    """A resource type or name: (number or text, offset after it)."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0xFFFF:
        (number,) = struct.unpack_from("<H", data, offset + 2)
        return number, offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def resources(data):
    """(type, name, language, bytes) for each resource in a .res image."""
    offset = 0
    while offset + 8 <= len(data):
        data_size, header_size = struct.unpack_from("<II", data, offset)
        kind, after = read_id(data, offset + 8)
        name, after = read_id(data, after)
        after = (after + 3) & ~3
        _, _, language = struct.unpack_from("<IHH", data, after)
        body = offset + header_size
        # The file opens with an empty entry that marks it as 32-bit.
        if data_size or kind or name:
            yield kind, name, language, data[body:body + data_size]
        offset = (body + data_size + 3) & ~3


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    with open(argv[1], "rb") as f:
        data = f.read()
    os.makedirs(argv[2], exist_ok=True)
    for kind, name, _, body in resources(data):
        if isinstance(kind, int):
            with open(os.path.join(argv[2], f"{kind}-{name}.bin"), "wb") as f:
                f.write(body)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
