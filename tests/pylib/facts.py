"""The release's expected values, as tests/fixture/release.json states them."""

import calendar
import datetime
import json
import os

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixture",
                       "release.json")

with open(FIXTURE, encoding="utf-8") as _f:
    _RAW = json.load(_f)

CAPTION = _RAW["caption"]
KEY = _RAW["key"]
LANGUAGE = _RAW["language"]
# name -> (text, style)
BOXES = {name: (box["text"], int(box["style"], 16)) for name, box in _RAW["boxes"].items()}
PAYLOADS = _RAW["payloads"]  # in the order of writing
# The Linux program's exit code for each outcome (the exe's is always 0).
LINUX_EXIT_CODES = _RAW["linux_exit_codes"]
VERSION_STRINGS = [tuple(pair) for pair in _RAW["version_strings"]]
VERSION_FIXED = {name: int(value, 16) for name, value in _RAW["version_fixed"].items()}
TRANSLATION = tuple(int(value, 16) for value in _RAW["translation"])

JAPAN_OFFSET = 9 * 3600


def payload(type_name):
    """The row of the payload carried under type_name."""
    return next(row for row in PAYLOADS if row["type"] == type_name)


def last_write(row):
    """A row's last-write time as a datetime (local, Japan time)."""
    return datetime.datetime.fromisoformat(row["last_write"])


def last_write_utc_seconds(row):
    """A row's last-write time, written in Japan, as seconds since 1970 UTC."""
    return calendar.timegm(last_write(row).timetuple()) - JAPAN_OFFSET
