"""regedit files: "Windows Registry Editor Version 5.00", UTF-16 with a
byte-order mark, as regedit writes them. Both Wine's regedit and the Linux
program's registry reader take them. And the game key's name as Wine's
server writes it in a prefix's user.reg."""

from pylib import facts


def quoted(text):
    """A .reg string: in double quotes, with backslash and quote escaped."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reg_file(keys, removed=()):
    """The bytes of a .reg file.

    keys: [(key path, {value name: string or bytes})], the default value
    named ""; bytes make a REG_BINARY value of exactly those bytes;
    removed: key paths deleted first, with everything under them.
    """
    lines = ["Windows Registry Editor Version 5.00", ""]
    for path in removed:
        lines += [f"[-{path}]", ""]
    for path, values in keys:
        lines.append(f"[{path}]")
        for name, value in values.items():
            data = ("hex:" + ",".join(f"{b:02x}" for b in value) if isinstance(value, bytes)
                    else quoted(value))
            lines.append(("@" if name == "" else quoted(name)) + "=" + data)
        lines.append("")
    return ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le")


def user_reg_text(text):
    """A key's name or a string as Wine's server writes it in user.reg: '\\'
    and '"' escaped, each UTF-16 unit above 127 as "\\x" and its four hex
    digits (the game key's units all have four)."""
    units = text.encode("utf-16-le")
    out = ""
    for i in range(0, len(units), 2):
        unit = int.from_bytes(units[i:i + 2], "little")
        out += (f"\\x{unit:04x}" if unit > 127 else
                "\\" + chr(unit) if chr(unit) in '\\"' else chr(unit))
    return out


# The game key's name in user.reg: the one statement of it the tests hold.
# The C++ tests get it from here (release_facts::KeyInUserReg); the
# differential tests check it against the user.reg Wine itself writes.
GAME_KEY_IN_USER_REG = user_reg_text(facts.KEY)


# Xvfb runs no window manager, and Wine waits two seconds for one to
# acknowledge every hidden managed window, here every message box that
# closes. Unmanaged, Wine draws the windows' frames itself.
UNMANAGED_WINDOWS = ("HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver", {"Managed": "N"})
