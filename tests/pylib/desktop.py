"""What the desktop entry must give a file manager, stated apart from it."""

ENTRY = "plovik-update.desktop"
PROGRAM = "plovik-update-desktop"
ICON = "plovik-update"
# The types file managers give a Windows program (shared-mime-info's and
# their aliases).
EXE_TYPES = ["application/x-ms-dos-executable", "application/x-msdownload",
             "application/vnd.microsoft.portable-executable", "application/x-msdos-program"]
# The icon theme's sizes a launcher's icon comes in (hicolor).
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def installed_files(prefix=""):
    """The desktop's files below an installation prefix ("" or "/usr")."""
    return ([f"{prefix}/bin/{PROGRAM}", f"{prefix}/share/applications/{ENTRY}"] +
            [f"{prefix}/share/icons/hicolor/{n}x{n}/apps/{ICON}.png" for n in ICON_SIZES])
