#!/usr/bin/env python3
"""Writes the default settings files with Python's struct module, apart from
the C++ code, so the tests can compare the game's output byte for byte.

Usage: settings_golden.py OUTDIR  (writes OUTDIR/Tetherix.cfg, OUTDIR/Ace.plr)
"""
import os
import struct
import sys

GROUP, SHORT, INT, FLOAT, BOOL, STRING = 1, 3, 4, 5, 6, 7


def cstring(text):
    data = text.encode("latin-1")
    return struct.pack("<H", len(data)) + data


def entries(items):
    """items: list of (type, name, value); a group's value is its item list."""
    out = b""
    for kind, name, value in items:
        out += struct.pack("<H", kind) + cstring(name)
        if kind == GROUP:
            out += entries(value)
        elif kind == SHORT:
            out += struct.pack("<h", value)
        elif kind == INT:
            out += struct.pack("<i", value)
        elif kind == FLOAT:
            out += struct.pack("<f", value)
        elif kind == BOOL:
            out += struct.pack("<B", 1 if value else 0)
        elif kind == STRING:
            out += cstring(value)
    return out + struct.pack("<H", 0)


def mode(name):
    return (GROUP, name, [(SHORT, "Lives", 0), (SHORT, "Opponents", 2),
                          (SHORT, "TimeLimit", 10), (SHORT, "Level", 1)])


CONFIG = [
    (STRING, "LastPlayer", ""),
    (FLOAT, "CockpitZoom", 0.6),
    (SHORT, "GameMode", 0),
    (SHORT, "NetworkMode", 0),
    (SHORT, "PlayerMode", 0),
    mode("King"),
    mode("Demolition"),
    mode("Deathmatch"),
    (FLOAT, "MusicVolume", 0.7),
    (FLOAT, "SoundFXVolume", 0.9),
    (FLOAT, "Brightness", 1.0),
    (BOOL, "EnableLaunch", True),
    (BOOL, "EnableAttract", True),
    (BOOL, "Future", False),
    (BOOL, "AutoZoom", False),
    (SHORT, "Resolution", 2),
    (SHORT, "Detail", -1),
    (SHORT, "Language", 0),
    (GROUP, "NetHost", [(INT, "Port", 27940), (SHORT, "MaxPlayers", 4)]),
    (GROUP, "NetJoin", [(STRING, "Address", "")]),
]

# Action, default key code, mouse button (8 none), joystick button (16 none).
ACTIONS = [
    ("Torch", 49, 8, 16), ("Cannon", 50, 8, 16), ("Cluster", 51, 8, 16),
    ("Missile", 52, 8, 16), ("Mine", 53, 8, 16), ("Bomb", 54, 8, 16),
    ("Weapon", 216, 8, 6), ("Fire", 224, 0, 7), ("Brake", 66, 8, 16),
    ("Forward", 200, 8, 1), ("Reverse", 201, 8, 16), ("Left", 202, 8, 16),
    ("Right", 203, 8, 16), ("Prev", 65, 3, 3), ("Select", 83, 2, 0),
    ("Next", 68, 4, 2), ("Remove", 217, 8, 5), ("Hyperspace", 240, 8, 4),
    ("Camera", 86, 8, 8), ("HUD", 72, 8, 16), ("Chat", 84, 8, 16),
]


def profile(name):
    player = [(STRING, "Name", name), (BOOL, "Spectator", False),
              (SHORT, "Controller", -1), (BOOL, "Force", True), (SHORT, "Layout", 0)]
    player += [(SHORT, "Key" + a, k) for a, k, m, b in ACTIONS]
    player += [(SHORT, "Mou" + a, m) for a, k, m, b in ACTIONS]
    player += [(SHORT, "MouWheel", 2)]
    player += [(SHORT, "But" + a, b) for a, k, m, b in ACTIONS]
    player += [(SHORT, "ButPOV", 2)]
    return [(GROUP, "Player0", player)]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    cfg = entries(CONFIG)
    plr = entries(profile("Ace"))
    # The sizes worked out by hand from the schemas: 508 bytes plus the
    # length of LastPlayer, 1012 plus the length of the player's name.
    assert len(cfg) == 508, len(cfg)
    assert len(plr) == 1012 + 3, len(plr)
    with open(os.path.join(out, "Tetherix.cfg"), "wb") as f:
        f.write(cfg)
    with open(os.path.join(out, "Ace.plr"), "wb") as f:
        f.write(plr)


if __name__ == "__main__":
    main()
