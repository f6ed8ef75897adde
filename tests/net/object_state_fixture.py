#!/usr/bin/env python3
"""Reads the object-state byte fixtures with Python's struct module, apart
from the game's code: each row's 34 bytes must be what the layout makes of
the row's inputs (scales applied in single precision as the game does,
truncation toward zero, clamps, flag bits), and
the scaled fields must read back to the inputs within one step.

usage: object_state_fixture.py FIXTURE        check every row
       object_state_fixture.py FIXTURE --print   print each row's bytes
"""

import math
import struct
import sys

LAYOUT = "<4f h h 3h h H B B H"
assert struct.calcsize(LAYOUT) == 34

FIELDS = ("qw qx qy qz radius ow ox oy oz vx vy vz spin value health "
          "thrust turn weapon torch brake state lives").split()


def f32(v):
    """v rounded to single precision, as the game holds it."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def mul(a, b):
    """a x b in single precision: both rounded, the product rounded."""
    return f32(f32(a) * f32(b))


def short(v):
    if math.isnan(v):
        return 0
    if v >= 32767:
        return 32767
    if v <= -32768:
        return -32768
    return int(v)  # toward zero


def expected(row):
    q = [f32(row[k]) for k in ("qw", "qx", "qy", "qz")]
    w = f32(row["ow"])
    if not math.isnan(w):
        w = min(1.0, max(-1.0, w))
    h = f32(math.acos(w)) if not math.isnan(w) else math.nan
    if f32(row["oy"]) < 0:
        h = -h
    value = mul(row["value"], 100)
    if math.isnan(value):
        v24 = 0
    elif value < 0 or value >= 0xFFFFFF:
        v24 = 0xFFFFFF
    else:
        v24 = int(value)
    health = f32(row["health"])
    if not health > 0:
        hb = 0
    elif health >= 1:
        hb = 255
    else:
        hb = int(mul(health, 255.4999))
    flags = 0
    thrust = f32(row["thrust"])
    if thrust > 0.25:
        flags |= 1
    elif thrust < -0.25:
        flags |= 2
    turn = f32(row["turn"])
    turn = 0.0 if math.isnan(turn) else min(1.0, max(-1.0, turn))
    flags |= int(f32(mul(turn, 3.4999) + 3.5)) << 2
    flags |= min(7, max(0, int(row["weapon"]))) << 5
    flags |= (1 << 8) if int(row["torch"]) else 0
    flags |= (1 << 9) if int(row["brake"]) else 0
    flags |= (int(row["state"]) & 3) << 10
    flags |= min(15, max(0, int(row["lives"]))) << 12
    return (q, short(mul(row["radius"], 25)), short(mul(h, 10430)),
            [short(mul(row[k], 180200)) for k in ("vx", "vy", "vz")],
            short(mul(row["spin"], 2600)), v24, hb, flags)


def pack(row):
    q, radius, heading, vel, spin, v24, hb, flags = expected(row)
    return struct.pack(LAYOUT, *q, radius, heading, *vel, spin, v24 >> 8, v24 & 0xFF, hb, flags)


def rows(path):
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, rest = line.split(None, 1)
            values, _, hexbytes = rest.partition("|")
            numbers = values.split()
            assert len(numbers) == len(FIELDS), name
            yield name, dict(zip(FIELDS, (float(x) for x in numbers))), hexbytes.strip(), line


def same_float(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def check(name, row, data):
    q, radius, heading, vel, spin, hi, lo, hb, flags = (
        lambda t: (t[0:4], t[4], t[5], t[6:9], t[9], t[10], t[11], t[12], t[13]))(
            struct.unpack(LAYOUT, data))
    eq, eradius, eheading, evel, espin, ev24, ehb, eflags = expected(row)
    problems = []
    if not all(same_float(a, b) for a, b in zip(q, eq)):
        problems.append("quaternion %r != %r" % (q, eq))
    for label, got, want in (("radius", radius, eradius), ("heading", heading, eheading),
                             ("velocity", list(vel), evel), ("spin", spin, espin),
                             ("value", (hi << 8) | lo, ev24), ("health", hb, ehb),
                             ("flags", flags, eflags)):
        if got != want:
            problems.append("%s %r != %r" % (label, got, want))
    # Reading back: within one packing step of the input, where it is in range.
    if abs(row["radius"]) * 25 < 32767 and abs(radius / 25 - row["radius"]) > 1 / 25:
        problems.append("radius reads back %r" % (radius / 25))
    if (hi << 8 | lo) != 0xFFFFFF and 0 <= row["value"] and \
            abs((hi << 8 | lo) * 0.01 - row["value"]) > 0.011:
        problems.append("value reads back %r" % ((hi << 8 | lo) * 0.01))
    turn_back = (((flags >> 2) & 7) - 3) / 3
    if not math.isnan(row["turn"]) and abs(row["turn"]) <= 1 and \
            abs(turn_back - row["turn"]) > 1 / 3 + 1e-9:
        problems.append("turn reads back %r" % turn_back)
    for p in problems:
        print("%s: %s" % (name, p))
    return not problems


def main():
    path = sys.argv[1]
    ok = True
    count = 0
    for name, row, hexbytes, line in rows(path):
        if "--print" in sys.argv:
            print("%s | %s" % (line.partition("|")[0].strip(), pack(row).hex(" ")))
            continue
        data = bytes.fromhex(hexbytes)
        if len(data) != 34:
            print("%s: %d bytes" % (name, len(data)))
            ok = False
            continue
        ok = check(name, row, data) and ok
        count += 1
    if "--print" not in sys.argv:
        print("%d rows %s" % (count, "ok" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
