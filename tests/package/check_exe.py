#!/usr/bin/python3
"""Checks the built PlovikUpdate.exe with tools other than our own code:
Debian's pefile, icoutils' wrestool and binutils' objdump, and the
toolchain's import libraries read with nm.

    check_exe.py CHECK EXE PAYLOAD_DIR ICO OVERHEAD_LIMIT

CHECK names one entry of CHECKS (or "all"). PAYLOAD_DIR holds the payload
files the build packed; ICO is the icon file in the sources; OVERHEAD_LIMIT
is the build's limit on everything but the payloads.
"""

import datetime
import hashlib
import os
import re
import struct
import subprocess
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pylib import facts, resources  # noqa: E402
from pylib.scratch import scratch_dir  # noqa: E402

OBJDUMP = "i686-w64-mingw32-objdump"
JAPANESE = facts.LANGUAGE

# type, name, on-disk file
PAYLOADS = [(row["type"], row["id"], row["file"]) for row in facts.PAYLOADS]
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
STANDARD_SIZES = {(RT_GROUP_ICON, 101): 20, (RT_ICON, 1): 3240, (RT_VERSION, 1): 852}

# The program imports the platform's calls from the one list of them, each
# from the system DLL whose import library (the toolchain's) has it, and
# besides those only what lies outside the list: the start-up's own calls
# (updater/startup.cc) and the C runtime's (msvcrt.dll).
CALL_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform",
                         "include", "platform", "win32_calls.h")
# The system DLLs the platform links (platform/CMakeLists.txt), by import library.
PLATFORM_LIBRARIES = {
    "KERNEL32.DLL": "kernel32", "ADVAPI32.DLL": "advapi32", "USER32.DLL": "user32"}
UNLISTED_IMPORTS = {
    "KERNEL32.DLL": {"GetCommandLineA", "GetModuleHandleA", "GetStartupInfoA"},
    "MSVCRT.DLL": {"__set_app_type", "_initterm", "_onexit", "abort", "exit", "free", "malloc"},
}
IMPORTED_DLLS = set(PLATFORM_LIBRARIES) | set(UNLISTED_IMPORTS)
GCC = "i686-w64-mingw32-gcc-posix"
NM = "i686-w64-mingw32-nm"

# The section table, in order: name and characteristics (winnt.h's
# IMAGE_SCN_* values). Code and read-only data share the first section.
CODE, INITIALIZED_DATA = 0x00000020, 0x00000040
EXECUTE, READ, WRITE = 0x20000000, 0x40000000, 0x80000000
SECTIONS = [
    (".text", CODE | INITIALIZED_DATA | EXECUTE | READ),
    (".data", INITIALIZED_DATA | READ | WRITE),
    (".rsrc", INITIALIZED_DATA | READ | WRITE),
]
RELOCS_STRIPPED = 0x0001  # IMAGE_FILE_RELOCS_STRIPPED
NX_COMPAT = 0x0100  # IMAGE_DLLCHARACTERISTICS_NX_COMPAT

# The stand-ins as the fixture states them: as large as the release's
# files; the script file's bytes by their hash; the libraries by their
# build time and what each export gives.
STANDIN_SCRIPT = facts.PAYLOADS[0]
STANDIN_LIBRARIES = facts.PAYLOADS[1:]
MOV_EAX, RET = 0xB8, 0xC3  # x86: mov eax, imm32; ret


class Context:
    def __init__(self, exe, payload_dir, ico, overhead_limit):
        self.exe = exe
        self.payload_dir = payload_dir
        self.ico = ico
        self.overhead_limit = overhead_limit
        self.pe = pefile.PE(exe)

    def payload(self, file_name):
        with open(os.path.join(self.payload_dir, file_name), "rb") as f:
            return f.read()

    def resources(self):
        """(type, name, language) -> bytes, type and name as pefile sees them:
        text for named entries, numbers otherwise."""
        return resources.resources(self.pe)

    def resource(self, kind, name):
        found = self.resources()
        assert (kind, name, JAPANESE) in found, f"no resource {kind} {name} in language {JAPANESE}"
        return found[(kind, name, JAPANESE)]


def expect(actual, wanted, what):
    assert actual == wanted, f"{what}: {actual!r}, expected {wanted!r}"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


def check_resource_tree(ctx):
    wanted = sorted([(kind, name, JAPANESE) for kind, name, _ in PAYLOADS] +
                    [(kind, name, JAPANESE) for kind, name in STANDARD_SIZES], key=str)
    expect(sorted(ctx.resources(), key=str), wanted, "resources (pefile)")
    listing = run("wrestool", "-l", ctx.exe).decode()
    seen = sorted(re.findall(r"--type='?([^' ]+)'? --name='?([^' ]+)'? --language=(\d+)", listing))
    expect(seen, sorted((str(k), str(n), str(lang)) for k, n, lang in wanted), "resources (wrestool)")


def check_resource_sizes(ctx):
    for kind, name, file_name in PAYLOADS:
        expect(len(ctx.resource(kind, name)), len(ctx.payload(file_name)), f"size of {kind} {name}")
    for (kind, name), size in STANDARD_SIZES.items():
        expect(len(ctx.resource(kind, name)), size, f"size of resource {kind} {name}")


def check_icon(ctx):
    group = ctx.resource(RT_GROUP_ICON, 101)
    fields = struct.unpack("<HHHBBBBHHIH", group)
    expect(fields, (0, 1, 1, 32, 32, 0, 0, 1, 24, 3240, 1), "icon group directory")
    image = ctx.resource(RT_ICON, 1)
    header = struct.unpack_from("<IiiHHII", image)
    expect(header, (40, 32, 64, 1, 24, 0, 3072), "icon image header")
    expect(image[40 + 3072:], bytes(128), "icon AND mask")
    with open(ctx.ico, "rb") as f:
        ico = f.read()
    (offset,) = struct.unpack_from("<I", ico, 6 + 12)
    expect(image == ico[offset:offset + 3240], True, "icon image equals the .ico file's image")
    colours = {image[i:i + 3] for i in range(40, 40 + 3072, 3)}
    assert len(colours) >= 8, f"icon has only {len(colours)} colours"


def check_version(ctx):
    block = ctx.resource(RT_VERSION, 1)
    expect(len(block), 852, "version block size")
    fixed = ctx.pe.VS_FIXEDFILEINFO[0]
    for field, value in facts.VERSION_FIXED.items():
        expect(getattr(fixed, field), value, f"VS_FIXEDFILEINFO.{field}")
    string_info = [fi for fi in ctx.pe.FileInfo[0] if fi.Key == b"StringFileInfo"]
    expect(len(string_info), 1, "StringFileInfo blocks")
    tables = string_info[0].StringTable
    expect([t.LangID for t in tables], [b"%04x%04x" % facts.TRANSLATION], "string tables")
    strings = [(k.decode(), v.decode()) for k, v in tables[0].entries.items()]
    expect(strings, facts.VERSION_STRINGS, "version strings in order")
    # Each value is UTF-16 with its terminating zero, right after its key.
    position = 0
    for key, value in facts.VERSION_STRINGS:
        key_at = block.find(key.encode("utf-16-le") + b"\0\0", position)
        assert key_at > position, f"{key} missing or out of order in the raw block"
        value_at = block.find(value.encode("utf-16-le") + b"\0\0", key_at)
        assert value_at > key_at, f"{key}: value {value!r} with its terminator not found"
        position = value_at
    var_info = [fi for fi in ctx.pe.FileInfo[0] if fi.Key == b"VarFileInfo"]
    expect([v.entry for v in var_info[0].Var],
           [{b"Translation": "0x%04x 0x%04x" % facts.TRANSLATION}], "VarFileInfo")


def check_payloads_pefile(ctx):
    for kind, name, file_name in PAYLOADS:
        expect(ctx.resource(kind, name) == ctx.payload(file_name), True,
               f"{kind} {name} equals {file_name}")


def check_payloads_wrestool(ctx):
    for kind, name, file_name in PAYLOADS:
        data = run("wrestool", "-x", "-R", f"--type=+{kind}", f"--name={name}",
                   f"--language={JAPANESE}", ctx.exe)
        expect(data == ctx.payload(file_name), True, f"wrestool's {kind} {name} equals {file_name}")


def listed_calls():
    """(name, argument bytes) of each call in the list, one call a line."""
    with open(CALL_LIST, encoding="utf-8") as f:
        lines = [line for line in f if line.startswith("WIN32_CALL(")]
    calls = [re.match(r"WIN32_CALL\([^,]+, (\w+), (\d+),", line) for line in lines]
    assert calls and all(calls), f"{CALL_LIST}: a call line without a name and argument bytes"
    return [call.groups() for call in calls]


def expected_imports():
    """DLL -> the names the program must import from it."""
    imports = {dll: set(names) for dll, names in UNLISTED_IMPORTS.items()}
    exported = {}
    for dll, library in PLATFORM_LIBRARIES.items():
        path = run(GCC, f"-print-file-name=lib{library}.a").decode().strip()
        assert os.path.isabs(path), f"no import library lib{library}.a"
        exported[dll] = set(re.findall(r" I __imp__(\S+)", run(NM, path).decode()))
    for name, argument_bytes in listed_calls():
        symbol = f"{name}@{argument_bytes}"  # the stdcall import, as the list decorates it
        dlls = [dll for dll, symbols in exported.items() if symbol in symbols]
        assert len(dlls) == 1, f"{symbol}: imported from {dlls or 'no platform DLL'}"
        imports.setdefault(dlls[0], set()).add(name)
    return imports


def check_imports(ctx):
    imports = expected_imports()
    by_pefile = {entry.dll.decode().upper() for entry in ctx.pe.DIRECTORY_ENTRY_IMPORT}
    expect(by_pefile, IMPORTED_DLLS, "imported DLLs (pefile)")
    by_objdump = re.findall(r"DLL Name: (\S+)", run(OBJDUMP, "-p", ctx.exe).decode())
    expect({name.upper() for name in by_objdump}, IMPORTED_DLLS, "imported DLLs (objdump)")
    expect(len(by_objdump), len(IMPORTED_DLLS), "import descriptors (objdump)")
    for entry in ctx.pe.DIRECTORY_ENTRY_IMPORT:
        dll = entry.dll.decode().upper()
        found = {imp.name.decode() for imp in entry.imports if imp.name}
        wanted = imports.get(dll, set())
        expect((sorted(wanted - found), sorted(found - wanted)), ([], []),
               f"functions imported from {dll} (missing, unexpected)")


def check_header(ctx):
    pe = ctx.pe
    expect(pe.FILE_HEADER.Machine, 0x014C, "machine")
    expect(pe.OPTIONAL_HEADER.Magic, 0x10B, "optional header magic (PE32)")
    expect(pe.FILE_HEADER.Characteristics & 0x2002, 0x0002, "executable, not DLL")
    expect(pe.OPTIONAL_HEADER.Subsystem, 2, "subsystem (Windows GUI)")
    expect((pe.OPTIONAL_HEADER.MajorSubsystemVersion, pe.OPTIONAL_HEADER.MinorSubsystemVersion),
           (4, 0), "subsystem version")
    expect(pe.FILE_HEADER.TimeDateStamp, 0, "link time stamp")
    expect(pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp, 0, "resource time stamp")
    expect(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum(), "checksum")
    assert pe.OPTIONAL_HEADER.CheckSum != 0, "no checksum"
    expect(pe.FILE_HEADER.Characteristics & RELOCS_STRIPPED, RELOCS_STRIPPED,
           "relocations stripped (loads at its preferred base only)")
    expect(pe.OPTIONAL_HEADER.DllCharacteristics, NX_COMPAT,
           "DllCharacteristics: NX compatible, no ASLR, nothing else")
    dump = run(OBJDUMP, "-p", ctx.exe).decode()
    for pattern in (r"file format pei-i386", r"Subsystem\s+00000002\s+\(Windows GUI\)",
                    r"MajorSubsystemVersion\s+4\n", r"MinorSubsystemVersion\s+0\n"):
        assert re.search(pattern, dump), f"objdump -p shows no {pattern!r}"


def check_sections(ctx):
    pe = ctx.pe
    table = [(s.Name.rstrip(b"\0").decode(), s.Characteristics) for s in pe.sections]
    expect([(name, hex(flags)) for name, flags in table],
           [(name, hex(flags)) for name, flags in SECTIONS], "sections and their flags")
    for name, flags in table:
        assert not (flags & WRITE and flags & EXECUTE), f"{name} is writable and executable"
    expect(pe.OPTIONAL_HEADER.FileAlignment, 512, "file alignment")
    # One 512-byte block of headers, then the sections back to back.
    expect(pe.OPTIONAL_HEADER.SizeOfHeaders, 512, "size of the headers")
    position = 512
    for (name, _), section in zip(table, pe.sections):
        expect(section.PointerToRawData, position, f"{name} file offset")
        position += section.SizeOfRawData
    expect(position, os.path.getsize(ctx.exe), "end of the last section")
    # The loader maps the image at its base only: nothing asks it to relocate.
    reloc = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    expect((reloc.VirtualAddress, reloc.Size), (0, 0), "base relocation directory")


def check_overhead(ctx):
    payloads = sum(len(ctx.payload(file_name)) for _, _, file_name in PAYLOADS)
    overhead = os.path.getsize(ctx.exe) - payloads
    print(f"overhead {overhead} bytes of {ctx.overhead_limit}")
    assert overhead <= ctx.overhead_limit, f"overhead {overhead} bytes, limit {ctx.overhead_limit}"


def check_size_report(ctx):
    """The build's size report states the figures, says whether the payloads
    are a release's, lists the signed copy, and fails over its limit."""
    report = os.path.join(os.path.dirname(__file__), "..", "..", "updater", "package",
                          "report_size.py")
    payloads = sum(len(ctx.payload(file_name)) for _, _, file_name in PAYLOADS)
    size = os.path.getsize(ctx.exe)
    with open(ctx.exe, "rb") as f:
        listed = [(os.path.basename(ctx.exe), f.read())]
    listed += [(file_name, ctx.payload(file_name)) for _, _, file_name in PAYLOADS]
    with scratch_dir("report") as work:
        signed = (os.path.join(work, "PlovikUpdate-signed.exe"), b"MZ signed")
        with open(signed[0], "wb") as f:
            f.write(signed[1])
        # options, succeeds, what the payloads are called, the manifest's heading
        cases = [
            ([], True, "payloads", "Release manifest:"),
            (["--standins"], True, "stand-in payloads (not a release)",
             "Manifest of a development build; its payloads are STAND-INS, not a release:"),
            (["--signed", signed[0]], True, "payloads", "Release manifest:"),
            ([], False, "payloads", "Release manifest:"),
        ]
        for options, succeeds, kind, heading in cases:
            limit = size - payloads - (0 if succeeds else 1)
            result = subprocess.run([sys.executable, report] + options +
                                    [ctx.exe, str(limit), ctx.payload_dir] +
                                    [file_name for _, _, file_name in PAYLOADS],
                                    capture_output=True, text=True)
            expect(result.returncode == 0, succeeds, f"report {options} limit {limit} succeeds")
            line = (f"PlovikUpdate.exe: {size} bytes, {kind} {payloads}, "
                    f"overhead {size - payloads} (limit {limit})")
            expect(result.stdout.splitlines()[:2], [line, heading],
                   f"report {options}: first lines")
            files = listed + ([(os.path.basename(signed[0]), signed[1])] if "--signed" in options
                                else [])
            for file_name, data in files:
                digest = hashlib.sha256(data).hexdigest()
                entry = rf"{re.escape(file_name)}\s+{len(data)}\s+sha256 {digest}"
                assert re.search(entry, result.stdout), f"manifest lacks {file_name}'s size and hash"
            expect("differs on every signing" in result.stdout, "--signed" in options,
                   f"report {options}: the note on signing")


def check_standins(ctx):
    """The stand-ins the build makes without release files, against the
    fixture's statement of them; the libraries must also be sound images."""
    data = ctx.payload(STANDIN_SCRIPT["file"])
    expect(len(data), STANDIN_SCRIPT["size"], f"{STANDIN_SCRIPT['file']} size")
    expect(hashlib.sha256(data).hexdigest(), STANDIN_SCRIPT["standin_sha256"],
           f"{STANDIN_SCRIPT['file']} bytes")
    for row in STANDIN_LIBRARIES:
        name = row["file"]
        data = ctx.payload(name)
        expect(len(data), row["size"], f"{name} size")
        dll = pefile.PE(data=data)
        expect(dll.FILE_HEADER.Machine, 0x014C, f"{name} machine")
        expect(bool(dll.FILE_HEADER.Characteristics & 0x2000), True, f"{name} DLL flag")
        stamp = int(datetime.datetime.fromisoformat(row["standin_built"]).timestamp())
        expect(dll.FILE_HEADER.TimeDateStamp, stamp, f"{name} time stamp")
        expect(dll.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp, stamp,
               f"{name} exports' time stamp")
        expect(dll.verify_checksum(), True, f"{name} checksum")
        # Every section lies within the image and the file, and the file
        # holds nothing past them.
        opt = dll.OPTIONAL_HEADER
        for section in dll.sections:
            assert section.VirtualAddress + section.Misc_VirtualSize <= opt.SizeOfImage, \
                f"{name}: a section reaches past SizeOfImage"
        ends = [s.PointerToRawData + s.SizeOfRawData for s in dll.sections]
        expect(max(ends), len(data), f"{name}: the end of its last section's data")
        exports = {s.name.decode(): s.address for s in dll.DIRECTORY_ENTRY_EXPORT.symbols}
        expect(set(exports), set(row["standin_exports"]), f"{name} exports")
        for export, gives in row["standin_exports"].items():
            if export.endswith("Name"):  # a pointer to the name, relocated by the loader
                text = dll.get_string_at_rva(dll.get_dword_at_rva(exports[export]) - opt.ImageBase)
                expect(text.decode(), gives, f"{name} {export}")
            else:  # a function that returns the version
                code = dll.get_data(exports[export], 6)
                expect((code[0], int.from_bytes(code[1:5], "little"), code[5]),
                       (MOV_EAX, int(gives, 16), RET), f"{name} {export}'s code")


CHECKS = {
    "resource_tree": check_resource_tree,
    "resource_sizes": check_resource_sizes,
    "icon": check_icon,
    "version": check_version,
    "payloads_pefile": check_payloads_pefile,
    "payloads_wrestool": check_payloads_wrestool,
    "imports": check_imports,
    "header": check_header,
    "sections": check_sections,
    "overhead": check_overhead,
    "size_report": check_size_report,
    "standins": check_standins,
}


def main(argv):
    if len(argv) != 6 or (argv[1] not in CHECKS and argv[1] != "all"):
        raise SystemExit(__doc__ + "\nchecks: " + ", ".join(CHECKS))
    ctx = Context(argv[2], argv[3], argv[4], int(argv[5]))
    names = list(CHECKS) if argv[1] == "all" else [argv[1]]
    failed = 0
    for name in names:
        try:
            CHECKS[name](ctx)
            print(f"ok   {name}")
        except AssertionError as error:
            failed += 1
            print(f"FAIL {name}: {error}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
