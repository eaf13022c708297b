"""What the Python tests, package checks and the demo share.

    facts      the release's expected values (tests/fixture/release.json)
    resources  a PE image's resources, read with pefile
    registry   regedit files, and the game key as user.reg spells it
    test_game  the test game's install: its directories, its key's values
    wine       running Windows programs in a Wine prefix
    xvfb       a private X display
    desktop    what the desktop entry must give a file manager
    scratch    throwaway directories

A script puts the tests directory on sys.path and imports from here:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    from pylib import facts
"""
