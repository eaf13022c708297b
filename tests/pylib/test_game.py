"""The test game's install, the one statement of its layout for the Python
tests, the bench and the demo: on drive C: the game's directory Game, which
holds the rows of the default value, and the library directory Game\\DLL,
which holds the rows of the release's other value; the game's key names
them as the game's installer writes it. File and value names are the
release's (facts). tests/support/test_game.h states the same for C++."""

import os

from pylib import facts

GAME = "C:\\Game"


def library_in(game):
    """The library directory inside a game directory."""
    return game + "\\DLL"


LIBRARY = library_in(GAME)
# The value naming the library directory, as the release reads it.
LIBRARY_VALUE = next(row["value"] for row in facts.PAYLOADS if row["value"])


def values(game=GAME + "\\", library=LIBRARY):
    """The game key's values: by default as the installer writes them, the
    game's directory with a trailing backslash, the library's without. None
    leaves a value out."""
    made = {}
    if game is not None:
        made[""] = game
    if library is not None:
        made[LIBRARY_VALUE] = library
    return made


def targets(game=GAME, library=LIBRARY):
    """Each row's file (Win32 paths) in the order of facts.PAYLOADS: in the
    library directory for a row the library's value names, else in the
    game's."""
    return [(library if row["value"] else game) + "\\" + row["file"] for row in facts.PAYLOADS]


def on_drive_c(path):
    """A Win32 path on drive C: as a '/'-separated path under its root."""
    assert path[:3].upper() == "C:\\", path
    return path[3:].replace("\\", "/")


def files(game=GAME, library=LIBRARY):
    """targets() under drive C:'s root, '/'-separated ("Game/DLL/...")."""
    return [on_drive_c(path) for path in targets(game, library)]


def lay_down(drive_c, old=b"old", game=GAME, library=LIBRARY):
    """The game's directories under drive_c (the host directory standing for
    drive C:) with `old` in each row's file (None: no files). Returns the
    files' host paths."""
    os.makedirs(os.path.join(drive_c, on_drive_c(game)), exist_ok=True)
    os.makedirs(os.path.join(drive_c, on_drive_c(library)), exist_ok=True)
    paths = [os.path.join(drive_c, name) for name in files(game, library)]
    for path in paths if old is not None else []:
        with open(path, "wb") as f:
            f.write(old)
    return paths
