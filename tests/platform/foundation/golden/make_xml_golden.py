#!/usr/bin/env python3
"""Writes the XML property-list golden files under golden/xml/ with Python's plistlib.

Run once; the produced files (without plistlib's document type line) are committed and XmlPropertyListTest.cpp builds the same values
to compare against them. Change both together.
"""
import datetime
import math
import os
import plistlib
import re

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "xml")


def pattern(n, step=7):
    return bytes((i * step) % 256 for i in range(n))


def nest(levels, leaf):
    for _ in range(levels):
        leaf = [leaf]
    return leaf


GOLDEN = {
    "scalars": {
        "string": "plain",
        "escapes": "a & b < c > d \"quoted\" 'single'\ttab\nnewline",
        "unicode": "caf\u00e9 \u65e5\u672c \U0001f600",
        "empty": "",
        "zero": 0,
        "minus one": -1,
        "int64 min": -(2**63),
        "int64 max": 2**63 - 1,
        "uint64 max": 2**64 - 1,
        "tenth": 0.1,
        "one": 1.0,
        "negative zero": -0.0,
        "big": 1e16,
        "below big": 1e15,
        "small": 1e-05,
        "ten thousandth": 0.0001,
        "decimals": 123456789.123,
        "huge": 1.5e300,
        "denormal": 5e-324,
        "infinity": math.inf,
        "minus infinity": -math.inf,
        "yes": True,
        "no": False,
        "leap day": datetime.datetime(2024, 2, 29, 23, 59, 58),
        "moon landing": datetime.datetime(1969, 7, 20, 20, 17, 40),
        "bytes": pattern(5),
    },
    "nested": {
        "empty array": [],
        "empty dict": {},
        "Z": [1, [2, {"k": "v"}], []],
        "a": {"b": {"c": {"d": pattern(60)}}},
        "\u00e9": "accented key",
        "\u65e5\u672c": "CJK key",
        "deep data": nest(10, pattern(100, 3)),
        "data lengths": [pattern(n) for n in (0, 1, 2, 3, 56, 57, 58)],
    },
    "top-string": "top level <string>",
    "top-data": pattern(200, 11),
    "top-empty-dict": {},
}


def without_doctype(text):
    # Our writer leaves out the document type line; drop it so the files compare byte for byte.
    return re.sub(rb"<!DOCTYPE[^>]*>\n", b"", text, count=1)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, value in GOLDEN.items():
        with open(os.path.join(OUT, name + ".plist"), "wb") as f:
            f.write(without_doctype(plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=True)))


if __name__ == "__main__":
    main()
