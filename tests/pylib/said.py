"""The Linux program's standard error as its own lines: without the notice
that a registry read of more than a second gives (which a busy machine or
valgrind can bring about), and without the question, which is asked there
when the program has no controlling terminal."""

import re

from pylib import facts

NOTICE = re.compile(r"^plovik-update: reading the registry, .*\n", re.M)
# What it tells before it asks: the exe it updates from, and the game.
PREAMBLE = re.compile(r"^Release: .*\nGame: .*\n", re.M)
# The confirmation's caption and text, then each "(y/n)? " with what may
# follow it there: a request for a clear answer, or the end of the input.
QUESTION = re.compile(re.escape(facts.CAPTION + "\n" + facts.BOXES["confirm"][0] + "\n") +
                      r"(?:\(y/n\)\? (?:Please answer y \(yes\) or n \(no\)\.\n|\n)?)+")


def own_lines(stderr):
    """stderr (bytes) without the notice, the preamble and the question, as
    text."""
    text = PREAMBLE.sub("", NOTICE.sub("", stderr.decode("utf-8")), count=1)
    return QUESTION.sub("", text, count=1)


def asked_again(stderr):
    """How often the question was asked again on stderr."""
    return stderr.decode("utf-8").count("Please answer y (yes) or n (no).\n")
