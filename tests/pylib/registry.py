"""regedit files: "Windows Registry Editor Version 5.00", UTF-16 with a
byte-order mark, as regedit writes them. Both Wine's regedit and the Linux
program's registry reader take them. And the game key's name as Wine's
server writes it in a prefix's user.reg."""

from pylib import facts


def quoted(text):
    """A .reg string: in double quotes, with backslash and quote escaped."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def value_lines(values):
    """A key's value lines as regedit writes them: {value name: string or
    bytes}, the default value named ""; bytes make a REG_BINARY value of
    exactly those bytes."""
    lines = []
    for name, value in values.items():
        data = ("hex:" + ",".join(f"{b:02x}" for b in value) if isinstance(value, bytes)
                else quoted(value))
        lines.append(("@" if name == "" else quoted(name)) + "=" + data)
    return lines


def reg_file(keys, removed=()):
    """The bytes of a .reg file.

    keys: [(key path, values as value_lines takes them)];
    removed: key paths deleted first, with everything under them.
    """
    lines = ["Windows Registry Editor Version 5.00", ""]
    for path in removed:
        lines += [f"[-{path}]", ""]
    for path, values in keys:
        lines += [f"[{path}]"] + value_lines(values) + [""]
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


def user_reg_key(path, values, modified=1700000000):
    """A key's lines as Wine's server writes them in user.reg: the key with
    its modification time, then its string values (as in reg_file)."""
    lines = [f"[{user_reg_text(path)}] {modified}"]
    for name, text in values.items():
        lines.append(("@" if name == "" else f'"{user_reg_text(name)}"') +
                     f'="{user_reg_text(text)}"')
    return lines


# The game key's name in user.reg: the one statement of it the tests hold.
# The C++ tests get it from here (release_facts::KeyInUserReg); the
# differential tests check it against the user.reg Wine itself writes.
GAME_KEY_IN_USER_REG = user_reg_text(facts.KEY)


# Xvfb runs no window manager, and Wine waits two seconds for one to
# acknowledge every hidden managed window, here every message box that
# closes. Unmanaged, Wine draws the windows' frames itself.
UNMANAGED_WINDOWS = ("HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver", {"Managed": "N"})
