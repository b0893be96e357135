#!/usr/bin/env python3
"""Writes the binary property-list fixtures under golden/binary/ with Python's plistlib.

Run once; the files are committed and BinaryPropertyListTest.cpp holds the values they
must read as. Running it again rewrites identical bytes.
"""
import datetime
import os
import plistlib

HERE = os.path.dirname(os.path.abspath(__file__))
EPOCH = datetime.datetime(2001, 1, 1)


def date(seconds):
    return EPOCH + datetime.timedelta(seconds=seconds)


FIXTURES = {
    "scalars": {
        "null": None,
        "false": False,
        "true": True,
        "zero": 0,
        "u8": 255,
        "u16 low": 256,
        "u16": 65535,
        "u32 low": 65536,
        "u32": 2**32 - 1,
        "u64 low": 2**32,
        "int64 max": 2**63 - 1,
        "minus one": -1,
        "int64 min": -(2**63),
        "uint64 low": 2**63,
        "uint64 max": 2**64 - 1,
        "real": 3.25,
        "negative real": -0.1,
        "denormal": 5e-324,
        "date": date(737642096.789),
        "date before epoch": date(-0.5),
        "data": bytes(range(20)),
        "short data": b"\xde\xad",
        "empty data": b"",
        "ascii": "hello",
        "empty": "",
        "long ascii": "x" * 40,
    },
    "nested": {
        "array": [1, [2, [3, []]], {}],
        "dict": {"inner": {"deep": "x"}},
        "shared": ["same", "same", "same", 7, 7],
        "empty array": [],
        "empty dict": {},
    },
    "unicode": {
        "latin": "caf\u00e9",
        "cjk": "\u65e5\u672c\u8a9e",
        "emoji": "\U0001F600",
        "mixed": "a\U0001F600b",
        "long": "\u03a9" * 20,
        "nul": "a\u0000b",
        "\u043a\u043b\u044e\u0447": "\u0437\u043d\u0430\u0447\u0435\u043d\u0438\u0435",
    },
    # Over 255 objects and offsets: two-byte references, offsets and counts.
    "wide": list(range(1000, 1300)),
    # Keyed-archive references; read back as plain numbers.
    "uid": [plistlib.UID(0), plistlib.UID(255), plistlib.UID(256), plistlib.UID(2**32)],
}


def main():
    out = os.path.join(HERE, "binary")
    os.makedirs(out, exist_ok=True)
    for name, value in FIXTURES.items():
        with open(os.path.join(out, name + ".plist"), "wb") as f:
            plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)


if __name__ == "__main__":
    main()
