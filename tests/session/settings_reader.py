#!/usr/bin/env python3
"""Reads a settings file (Tetherix.cfg, a .plr profile) with Python's struct
module, apart from the game's own reader, and checks values in it.

Usage: settings_reader.py FILE PATH=VALUE...
A PATH names an item by its groups, "Deathmatch/Lives"; VALUE is compared as
the item's type reads it (numbers as numbers, booleans as 0/1 or true/false).
Exits 0 when every check holds, 1 with a line per failed check otherwise.
"""
import struct
import sys

GROUP, SHORT, INT, FLOAT, BOOL, STRING = 1, 3, 4, 5, 6, 7


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("the file ends inside an item at byte %d" % self.pos)
        value = struct.unpack_from(fmt, self.data, self.pos)[0]
        self.pos += size
        return value

    def text(self):
        n = self.take("<H")
        if self.pos + n > len(self.data):
            raise ValueError("a text runs past the end at byte %d" % self.pos)
        value = self.data[self.pos:self.pos + n].decode("latin-1")
        self.pos += n
        return value

    def items(self, prefix, out):
        while True:
            kind = self.take("<H")
            if kind == 0:
                return
            path = prefix + self.text()
            if kind == GROUP:
                self.items(path + "/", out)
            elif kind == SHORT:
                out[path] = self.take("<h")
            elif kind == INT:
                out[path] = self.take("<i")
            elif kind == FLOAT:
                out[path] = self.take("<f")
            elif kind == BOOL:
                out[path] = bool(self.take("<B"))
            elif kind == STRING:
                out[path] = self.text()
            else:
                raise ValueError("unknown item type %d at %s" % (kind, path))


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    out = {}
    reader = Reader(data)
    reader.items("", out)
    if reader.pos != len(data):
        raise ValueError("%d bytes after the last item" % (len(data) - reader.pos))
    return out


def matches(value, wanted):
    if isinstance(value, bool):
        return value == (wanted.lower() in ("1", "true"))
    if isinstance(value, float):
        return abs(value - float(wanted)) < 1e-4
    if isinstance(value, int):
        return value == int(wanted)
    return value == wanted


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    values = read(sys.argv[1])
    failed = 0
    for check in sys.argv[2:]:
        path, _, wanted = check.partition("=")
        if path not in values:
            print("%s: missing" % path)
            failed += 1
        elif not matches(values[path], wanted):
            print("%s: %r, wanted %s" % (path, values[path], wanted))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
