"""The Linux program's standard error as its own lines: without the notice
that a registry read of more than a second gives (which a busy machine or
valgrind can bring about), and without the question, which is asked there
when the program has no controlling terminal."""

import re

from pylib import facts

NOTICE = re.compile(r"^plovik-update: reading the registry, .*\n", re.M)
# What it tells before it asks: the exe it updates from, and the game.
PREAMBLE = re.compile(r"^Release: .*\nGame: .*\n", re.M)
# A box's icon as a person reads it on a terminal, by its style's icon bits.
ICON_WORDS = {0x10: "error", 0x20: "question", 0x30: "warning", 0x40: "information"}


def for_person(text, style):
    """A box as the program shows it to a person: the caption with the icon's
    word, then the text."""
    word = ICON_WORDS.get(style & 0xF0)
    return facts.CAPTION + (f" ({word})" if word else "") + "\n" + text + "\n"


# The confirmation as a person reads it, then each "[y/n] " with what may
# follow it there: a request for a clear answer, or the end of the input.
QUESTION = re.compile(re.escape(for_person(*facts.BOXES["confirm"])) +
                      r"(?:\[y/n\] (?:Please answer y \(yes\) or n \(no\)\.\n|\n)?)+")


def own_lines(stderr):
    """stderr (bytes) without the notice, the preamble and the question, as
    text."""
    text = PREAMBLE.sub("", NOTICE.sub("", stderr.decode("utf-8")), count=1)
    return QUESTION.sub("", text, count=1)


def asked_again(stderr):
    """How often the question was asked again on stderr."""
    return stderr.decode("utf-8").count("Please answer y (yes) or n (no).\n")
