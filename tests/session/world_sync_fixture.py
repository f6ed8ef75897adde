#!/usr/bin/env python3
"""Reads the world synchronisation byte fixtures with Python's struct module,
apart from the game's code: every message must carry its type word (type |
0x4000) and clock, a count that gives its exact length, and each field of
the fixed inputs where the layout puts it.

usage: world_sync_fixture.py FIXTURE
"""

import struct
import sys

HEADER = "<Hf"  # type word, sender clock
STATE = "<4f h h 3h h H B B H"  # the 34-byte object state
assert struct.calcsize(HEADER) == 6 and struct.calcsize(STATE) == 34


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def header(b, type_, clock):
    word, c = struct.unpack_from(HEADER, b, 0)
    assert word == type_ | 0x4000, f"type word {word:#x}"
    assert c == f32(clock), f"clock {c}"


def entries(b, size):
    (n,) = struct.unpack_from("<H", b, 6)
    assert len(b) == 8 + n * size, f"length {len(b)} for {n} entries of {size}"
    return [b[8 + i * size: 8 + (i + 1) * size] for i in range(n)]


def pod_sync(b):
    header(b, 10, 1.5)
    got = [struct.unpack("<H4h3h", e) for e in entries(b, 16)]
    assert got == [(7, 32766, 0, 0, 0, 1, -2, 3),
                   (300, -100, 200, -300, 400, -32768, 32767, 0)], got


def pod_explode(b):
    header(b, 11, 2.0)
    got = [struct.unpack("<HIH", e) for e in entries(b, 8)]
    assert got == [(5, 2, 9), (6, 0, 0)], got


def pod_undock(b):
    header(b, 12, 2.25)
    got = [struct.unpack("<H", e)[0] for e in entries(b, 2)]
    assert got == [1, 2, 65535], got


def pod_reanimate(b):
    assert len(b) == 20
    header(b, 13, 3.0)
    got = struct.unpack_from("<HHh4h", b, 6)
    assert got == (9, 170, 26000, 1, 2, 3, 4), got


def asteroid_sync(b):
    header(b, 15, 4.0)
    got = [struct.unpack("<H4h", e) for e in entries(b, 10)]
    assert got == [(289, 32766, 0, 0, 0), (1, -1, -2, -3, -4)], got


def asteroid_destroy(b):
    header(b, 16, 4.5)
    got = [struct.unpack("<HIH", e) for e in entries(b, 8)]
    assert got == [(100, 4, 3)], got


def asteroid_split(b):
    assert len(b) == 54
    header(b, 17, 5.0)
    first = struct.unpack_from("<HH3f4h", b, 6)
    want = (1, 200, f32(0.01), f32(-0.02), f32(0.03), 10, 20, 30, 40)
    assert first == want, first
    assert b[30:54] == bytes(24), "the missing record is all zeros"


def craft_states(b):
    header(b, 30, 6.0)
    es = entries(b, 36)
    assert [struct.unpack_from("<H", e)[0] for e in es] == [3, 12]
    for e in es:
        s = struct.unpack_from(STATE, e, 2)
        qw, qx, qy, qz, radius, heading, vx, vy, vz, spin, hi16, lo8, health, flags = s
        assert (qw, qx, qy, qz) == (0.5, -0.5, 0.25, 1.0)
        assert (radius, heading, vx, vy, vz, spin) == (27500, -5, 1, 2, -3, 4)
        assert (hi16 << 8 | lo8) == 0x123456, hex(hi16 << 8 | lo8)
        assert (health, flags) == (200, 0x1234)


CHECKS = {f.__name__: f for f in (pod_sync, pod_explode, pod_undock, pod_reanimate,
                                  asteroid_sync, asteroid_destroy, asteroid_split,
                                  craft_states)}


def main():
    seen = set()
    with open(sys.argv[1]) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, hexes = (p.strip() for p in line.split("|"))
            CHECKS[name](bytes(int(h, 16) for h in hexes.split()))
            seen.add(name)
    missing = set(CHECKS) - seen
    assert not missing, f"fixtures missing: {sorted(missing)}"
    print(f"{len(seen)} world synchronisation fixtures read back")


if __name__ == "__main__":
    main()
