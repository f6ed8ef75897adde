#!/usr/bin/env python3
"""Reads the game messages of a networked match with Python's struct module,
apart from the game's code: the probe prints each message built from fixed
inputs, and every field must sit where the layout says with the value the
inputs give (f32 as is, s16 health x 32000, s16 velocity x 1000, packed
quaternions x 32766.9, toward zero). The largest world (256 pods, 224
asteroids, 10 capsules) must arrive as pieces of at most 4096 bytes whose
entries add up to the whole, in order, with the "more" bit on all but the
last.

usage: game_messages_fixture.py PROBE
"""

import math
import struct
import subprocess
import sys

GAME = 0x4000
MAX_PAYLOAD = 4096
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def short(v):
    v = f32(v)
    if math.isnan(v):
        return 0
    return max(-32768, min(32767, int(v)))


def packed4(q):
    return tuple(short(f32(c) * f32(32766.9)) for c in q)


def run(probe, *args):
    out = subprocess.run([probe, *args], check=True, capture_output=True, text=True).stdout
    lines = []
    for line in out.splitlines():
        name, hexed = line.split()
        lines.append((name, bytes.fromhex(hexed)))
    return lines


def header(msg, type_):
    word, clock = struct.unpack_from("<Hf", msg, 0)
    check(word == type_ | GAME, f"type word {word:#x} is not {type_ | GAME:#x}")
    check(clock == 12.5, f"clock {clock}")


def pod(i):
    kind = 1 + i % 13
    health = 0.0 if i == 1 else f32(f32(0.5) + f32(f32(0.01) * (i % 50)))
    vel = (f32(f32(0.001) * i), -0.002, 0.25)
    return kind, health, (0.5, 0.5, -0.5, 0.5), (0.0, 0.6, 0.0, 0.8), vel


def asteroid(i):
    return i % 3, (f32(0.01), f32(-0.02), f32(f32(0.0001) * i)), (0.8, 0.0, 0.6, 0.0)


def capsule(i):
    return (1.0, 0.0, 0.0, f32(f32(0.01) * i))


def read_lists(msg, at, pod_size, first_pod, first_ast, first_cap):
    """The three counted lists from at; checks each entry; answers counts."""
    (n,) = struct.unpack_from("<H", msg, at)
    at += 2
    for k in range(n):
        kind, health, place, orient, vel = pod(first_pod + k)
        if pod_size == 34:
            fields = struct.unpack_from("<Hh4f4h3h", msg, at)
            check(fields[0] == kind, f"pod {first_pod + k} kind {fields[0]}")
            check(fields[1] == short(f32(health) * 32000), f"pod {first_pod + k} health {fields[1]}")
            check(tuple(fields[2:6]) == tuple(map(f32, place)), "pod place")
            check(tuple(fields[6:10]) == packed4(orient), f"pod orientation {fields[6:10]}")
            want = tuple(short(f32(v) * 1000) for v in vel)
            check(tuple(fields[10:13]) == want, f"pod velocity {fields[10:13]} != {want}")
        else:
            fields = struct.unpack_from("<H4f4h", msg, at)
            check(fields[0] == kind, "level pod kind")
            check(tuple(fields[1:5]) == tuple(map(f32, place)), "level pod place")
            check(tuple(fields[5:9]) == packed4(orient), "level pod orientation")
        at += pod_size
    (a,) = struct.unpack_from("<H", msg, at)
    at += 2
    for k in range(a):
        size, spin, orbit = asteroid(first_ast + k)
        fields = struct.unpack_from("<H3f4h", msg, at)
        check(fields[0] == size, "asteroid size")
        check(tuple(fields[1:4]) == spin, f"asteroid spin {fields[1:4]} {spin}")
        check(tuple(fields[4:8]) == packed4(orbit), "asteroid orbit")
        at += 22
    (c,) = struct.unpack_from("<H", msg, at)
    at += 2
    for k in range(c):
        fields = struct.unpack_from("<4f", msg, at)
        check(fields == capsule(first_cap + k), "capsule")
        at += 16
    check(at == len(msg), f"message of {len(msg)} bytes ends at {at}")
    return n, a, c


def read_world(pieces, setup):
    """The Setup or Level and its continuations; answers the totals."""
    totals = [0, 0, 0]
    for index, (name, msg) in enumerate(pieces):
        check(len(msg) <= MAX_PAYLOAD, f"{name} piece of {len(msg)} bytes")
        last = index == len(pieces) - 1
        if index == 0:
            if setup:
                header(msg, 1)
                fields = struct.unpack_from("<4f4fHHHHhH", msg, 6)
                check(fields[:4] == (0.0, 1.0, 0.0, 0.0), "start place")
                check(fields[4:8] == (0.5, 0.5, 0.5, 0.5), "start orientation")
                check(fields[8:12] == (3, 3, 2, 5), f"mode, minutes, level, lives {fields[8:12]}")
                check(fields[12] == short(f32(1.25) * 5000), "sky phase")
                flags, at = fields[13], 50
            else:
                header(msg, 3)
                level, flags = struct.unpack_from("<HH", msg, 6)
                check(level == 7 and flags & 4, f"level {level} flags {flags}")
                at = 10
        else:
            header(msg, 6 if setup else 7)
            (flags,) = struct.unpack_from("<H", msg, 6)
            at = 8
        check(bool(flags & 1) == (not last), f"{name} piece {index} more bit {flags}")
        got = read_lists(msg, at, 34 if setup else 26, *totals)
        totals = [t + g for t, g in zip(totals, got)]
    return totals


def main():
    probe = sys.argv[1]
    lines = run(probe)
    by_name = {}
    for name, msg in lines:
        by_name.setdefault(name, []).append(msg)

    setup = by_name["setup"]
    check(len(setup) == 1 and len(setup[0]) == 56 + 34 * 3 + 22 * 2 + 16 * 2, "small setup length")
    check(read_world([("setup", m) for m in setup], True) == [3, 2, 2], "small setup counts")
    level = by_name["level"]
    check(len(level[0]) == 16 + 26 * 3 + 22 * 2 + 16 * 2, "small level length")
    check(read_world([("level", m) for m in level], False) == [3, 2, 2], "small level counts")

    for type_ in (2, 50, 51):
        (msg,) = by_name[f"signal{type_}"]
        check(len(msg) == 6, "signal length")
        header(msg, type_)
    (msg,) = by_name["award"]
    check(len(msg) == 20, "award length")
    header(msg, 5)
    check(struct.unpack_from("<IHIHH", msg, 6) == (2, 7, 4, 9, 12), "award fields")
    (msg,) = by_name["finale40"]
    check(len(msg) == 12 and struct.unpack_from("<3H", msg, 6) == (11, 0, 13), "finale castles")
    header(msg, 40)
    (msg,) = by_name["finale41"]
    check(len(msg) == 26 and struct.unpack_from("<5f", msg, 6) == (0.5, -0.5, 0.5, -0.5, 2.5),
          "finale placement")
    header(msg, 41)
    (msg,) = by_name["finale42"]
    check(len(msg) == 12 and struct.unpack_from("<IH", msg, 6) == (2, 7), "finale explode")
    header(msg, 42)
    (msg,) = by_name["results_quit"]
    check(len(msg) == 308, "results length")
    header(msg, 4)
    final, title, value = struct.unpack_from("<BBI", msg, 6)
    check((final, title, value) == (0, 255, 0), "the host's leaving: final 0, no title")
    check(msg[19] == 0 and msg[20:] == bytes(288), "no rows")

    largest = run(probe, "largest")
    setup = [(n, m) for n, m in largest if n == "setup"]
    level = [(n, m) for n, m in largest if n == "level"]
    check(len(setup) >= 4, f"the largest setup in {len(setup)} pieces")
    check(read_world(setup, True) == [256, 224, 10], "largest setup totals")
    check(read_world(level, False) == [256, 224, 10], "largest level totals")

    for f in failures[:40]:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print(f"ok: {len(lines)} messages, largest setup in {len(setup)} pieces, "
          f"level in {len(level)}")


main()
