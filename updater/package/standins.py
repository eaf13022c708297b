#!/usr/bin/python3
"""Stand-in payloads for builds made without the release files.

    standins.py script OUT SIZE
        Writes SIZE bytes: a one-line header, then a pseudo-random stream
        (SHA-256 over a counter), the same on every run.

    standins.py dll IN OUT SIZE BUILT
        Lays the linked DLL image IN out to exactly SIZE bytes: its last
        section grows (zero-filled) to end at the file's last byte and the
        image size follows. BUILT (ISO 8601 with its UTC offset) becomes the
        file header's and the export directory's time stamp; the checksum is
        recomputed. Needs Debian's python3-pefile.
"""

import datetime
import hashlib
import sys

SCRIPT_HEADER = b"PLOVIK stand-in script file\r\n"
SCRIPT_SEED = b"PLOVIK.vqs stand-in"


def make_script(out_path, size):
    chunks = [SCRIPT_HEADER]
    have = len(SCRIPT_HEADER)
    counter = 0
    while have < size:
        block = hashlib.sha256(SCRIPT_SEED + counter.to_bytes(8, "little")).digest()
        chunks.append(block)
        have += len(block)
        counter += 1
    data = b"".join(chunks)[:size]
    with open(out_path, "wb") as f:
        f.write(data)


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def lay_out_dll(in_path, out_path, size, built):
    import pefile

    stamp = int(datetime.datetime.fromisoformat(built).timestamp())
    pe = pefile.PE(in_path)
    last = max(pe.sections, key=lambda s: s.PointerToRawData + s.SizeOfRawData)
    used = last.PointerToRawData + last.SizeOfRawData
    if len(pe.__data__) != used:
        raise SystemExit(f"{in_path}: {len(pe.__data__) - used} bytes lie beyond the last section")
    if size < used:
        raise SystemExit(f"{in_path}: {used} bytes already, more than {size}")
    opt = pe.OPTIONAL_HEADER
    raw = size - last.PointerToRawData
    if raw % opt.FileAlignment != 0:
        raise SystemExit(f"{size} bytes do not end on the file alignment {opt.FileAlignment}")

    grown = raw - last.SizeOfRawData
    last.SizeOfRawData = raw
    last.Misc_VirtualSize = raw
    opt.SizeOfImage = align(last.VirtualAddress + raw, opt.SectionAlignment)
    if last.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_INITIALIZED_DATA"]:
        opt.SizeOfInitializedData += grown
    pe.FILE_HEADER.TimeDateStamp = stamp
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp = stamp

    image = bytes(pe.write()) + bytes(grown)
    pe.close()
    laid_out = pefile.PE(data=image)
    laid_out.OPTIONAL_HEADER.CheckSum = laid_out.generate_checksum()
    image = bytes(laid_out.write())
    if len(image) != size:
        raise SystemExit(f"{out_path}: came out at {len(image)} bytes, not {size}")
    with open(out_path, "wb") as f:
        f.write(image)


def main(argv):
    if len(argv) == 4 and argv[1] == "script":
        make_script(argv[2], int(argv[3]))
    elif len(argv) == 6 and argv[1] == "dll":
        lay_out_dll(argv[2], argv[3], int(argv[4]), argv[5])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
