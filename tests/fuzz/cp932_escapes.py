#!/usr/bin/python3
"""Copies a UTF-8 C++ source, spelling every other character as the octal
escapes of its code page 932 bytes: what -fexec-charset=CP932 stores, for
clang, which has no such option. Octal escapes end after three digits, so
a following digit or letter stays itself.

    cp932_escapes.py SOURCE OUTPUT
"""
import sys

source, output = sys.argv[1:]
with open(source, encoding="utf-8") as f:
    text = f.read()
with open(output, "w", encoding="ascii") as f:
    f.write("".join(c if ord(c) < 0x80 else "".join(f"\\{b:03o}" for b in c.encode("cp932"))
                    for c in text))
