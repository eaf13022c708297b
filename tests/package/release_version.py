"""The version block the release must carry, shared by the checks that read
it from the image (check_exe.py) and through the version API under Wine
(tests/verinfo/check_version.py)."""

VERSION_STRINGS = [
    ("Comments", "PLOVIKアイランド更新プログラム ver1.01"),
    ("CompanyName", "Trevalune"),
    ("FileDescription", "PlovikUpdate ver1.01"),
    ("FileVersion", "1, 0, 1, 0"),
    ("InternalName", "PlovikUpdate"),
    ("LegalCopyright", "Copyright(C) 2005 Trevalune"),
    ("OriginalFilename", "PlovikUpdate.exe"),
    ("ProductName", "PLOVIKアイランド更新プログラム"),
    ("ProductVersion", "1, 0, 1, 0"),
]
VERSION_FIXED = {
    "Signature": 0xFEEF04BD,
    "FileVersionMS": 0x00010000,
    "FileVersionLS": 0x00010000,
    "ProductVersionMS": 0x00010000,
    "ProductVersionLS": 0x00010000,
    "FileFlagsMask": 0x17,
    "FileFlags": 0,
    "FileOS": 4,
    "FileType": 1,
    "FileSubtype": 0,
    "FileDateMS": 0,
    "FileDateLS": 0,
}
