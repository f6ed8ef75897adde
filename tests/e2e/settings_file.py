#!/usr/bin/env python3
"""Writes and reads the game's settings files (Tetherix.cfg, *.plr) with
Python's struct module, apart from the game's own code: each entry is a u16
kind, a u16-length name and its value; a group holds entries up to a kind 0.

usage: settings_file.py write FILE PATH:KIND=VALUE ...   (KIND short, int, float, bool, string;
                                                           PATH "Group/Name" nests a group)
       settings_file.py read FILE                         (one "Path=value" line per entry)
"""
import struct
import sys

GROUP, SHORT, INT, FLOAT, BOOL, STRING = 1, 3, 4, 5, 6, 7
KINDS = {"short": SHORT, "int": INT, "float": FLOAT, "bool": BOOL, "string": STRING}


def cstring(text):
    data = text.encode("latin-1")
    return struct.pack("<H", len(data)) + data


def encode(tree):
    out = b""
    for name, (kind, value) in tree.items():
        out += struct.pack("<H", kind) + cstring(name)
        if kind == GROUP:
            out += encode(value)
        elif kind == SHORT:
            out += struct.pack("<h", int(value))
        elif kind == INT:
            out += struct.pack("<i", int(value))
        elif kind == FLOAT:
            out += struct.pack("<f", float(value))
        elif kind == BOOL:
            out += struct.pack("<B", 1 if value in ("1", "true") else 0)
        elif kind == STRING:
            out += cstring(value)
    return out + struct.pack("<H", 0)


def write(path, items):
    tree = {}
    for item in items:
        key, value = item.split("=", 1)
        key, kind = key.rsplit(":", 1)
        node = tree
        parts = key.split("/")
        for group in parts[:-1]:
            node = node.setdefault(group, (GROUP, {}))[1]
        node[parts[-1]] = (KINDS[kind], value)
    with open(path, "wb") as f:
        f.write(encode(tree))


def read(data, at, prefix, lines):
    """Entries from at up to the group's end; returns the offset after it."""
    while True:
        (kind,) = struct.unpack_from("<H", data, at)
        at += 2
        if kind == 0:
            return at
        (n,) = struct.unpack_from("<H", data, at)
        name = data[at + 2:at + 2 + n].decode("latin-1")
        at += 2 + n
        path = prefix + name
        if kind == GROUP:
            at = read(data, at, path + "/", lines)
        elif kind == SHORT:
            lines.append("%s=%d" % (path, struct.unpack_from("<h", data, at)[0]))
            at += 2
        elif kind == INT:
            lines.append("%s=%d" % (path, struct.unpack_from("<i", data, at)[0]))
            at += 4
        elif kind == FLOAT:
            lines.append("%s=%g" % (path, struct.unpack_from("<f", data, at)[0]))
            at += 4
        elif kind == BOOL:
            lines.append("%s=%d" % (path, data[at]))
            at += 1
        elif kind == STRING:
            (m,) = struct.unpack_from("<H", data, at)
            lines.append("%s=%s" % (path, data[at + 2:at + 2 + m].decode("latin-1")))
            at += 2 + m
        else:
            raise SystemExit("unknown entry kind %d at byte %d" % (kind, at - 2))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        lines = []
        end = read(data, 0, "", lines)
        if end != len(data):
            raise SystemExit("%d bytes after the root group's end" % (len(data) - end))
        print("\n".join(lines))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
