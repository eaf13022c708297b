"""The Linux program's standard error as its own lines: without the notice
that a registry read of more than a second gives (which a busy machine or
valgrind can bring about), and without the question, which is asked there
when the program has no controlling terminal."""

import re

from pylib import facts

NOTICE = re.compile(r"^PlovikUpdate: reading the registry, .*\n", re.M)
# The confirmation's caption and text, then each "(y/n)? " with what may
# follow it there: a request for a clear answer, or the end of the input.
QUESTION = re.compile(re.escape(facts.CAPTION + "\n" + facts.BOXES["confirm"][0] + "\n") +
                      r"(?:\(y/n\)\? (?:Please answer y \(yes\) or n \(no\)\.\n|\n)?)+")


def own_lines(stderr):
    """stderr (bytes) without the notice and the question, as text."""
    return QUESTION.sub("", NOTICE.sub("", stderr.decode("utf-8")), count=1)


def asked_again(stderr):
    """How often the question was asked again on stderr."""
    return stderr.decode("utf-8").count("Please answer y (yes) or n (no).\n")
