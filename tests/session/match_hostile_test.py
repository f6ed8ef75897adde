#!/usr/bin/env python3
"""Plays the host of a networked match from the byte tables with Python's
struct, against a matchpeer client: hostile game messages are refused with
one log line each and change nothing (Setup and Level with counts past their
length or size class 7, Results with title 21 or 200 and row counts 9 and
255, an award index of 200); then an honest Setup is applied and answered
with Ready, and the largest world (256 pods, 224 asteroids, 10 capsules)
arrives whole in pieces of at most 4096 bytes.

usage: match_hostile_test.py MATCHPEER
"""

import os
import socket
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
from netpeer_harness import (APP_ID, HEADER, HELLO, MAGIC, MESSAGE, Peer, in_own_namespace,  # noqa
                             message, run, session_port)

GAME = 0x4000
CLIENT_ID = 2


def pods34(n, kinds=None):
    out = b""
    for i in range(n):
        kind = kinds[i] if kinds else 1
        out += struct.pack("<Hh4f4h3h", kind, 16000, 1.0, 0.0, 0.0, 0.0, 32766, 0, 0, 0, 0, 0, 0)
    return out


def asteroids22(n, sizes=None):
    out = b""
    for i in range(n):
        size = sizes[i] if sizes else 0
        out += struct.pack("<H3f4h", size, 0.0, 0.01, 0.0, 32766, 0, 0, 0)
    return out


def capsules16(n):
    return b"".join(struct.pack("<4f", 1.0, 0.0, 0.0, 0.0) for _ in range(n))


def setup_body(pods, asteroids, capsules, p=None, a=None, c=None, more=0, mode=3, lives=3,
               minutes=3):
    head = struct.pack("<4f4fHHHHhH", 1, 0, 0, 0, 1, 0, 0, 0, mode, minutes, 1, lives, 0, more)
    p = len(pods) // 34 if p is None else p
    a = len(asteroids) // 22 if a is None else a
    c = len(capsules) // 16 if c is None else c
    return (head + struct.pack("<H", p) + pods + struct.pack("<H", a) + asteroids
            + struct.pack("<H", c) + capsules)


def more_body(pods, asteroids, capsules, more):
    return (struct.pack("<HH", more, len(pods) // 34) + pods + struct.pack("<H", len(asteroids) // 22)
            + asteroids + struct.pack("<H", len(capsules) // 16) + capsules)


def results(title, rows):
    body = struct.pack("<BBIIHBB", 1, title, 0, 0, 0, 3, rows) + bytes(288)
    return message(GAME | 4, body)


class Host:
    """The host's end of one client's stream."""

    def __init__(self, listener):
        self.sock, _ = listener.accept()
        self.sock.settimeout(10)
        hello = self.recv(HELLO.size)
        magic, app, _info, _id, _port, _name = HELLO.unpack(hello)
        assert magic == MAGIC and app == APP_ID, "bad hello"
        self.sock.sendall(HELLO.pack(MAGIC, APP_ID, bytes(16), CLIENT_ID, 0, b"pyhost"))
        self.buffer = b""

    def recv(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise AssertionError("the client closed its stream")
            data += chunk
        return data

    def send_message(self, msg):
        assert len(msg) <= 4096, "payload of %d bytes" % len(msg)
        self.sock.sendall(HEADER.pack(MESSAGE, len(msg), 1, CLIENT_ID) + msg)

    def game_messages(self, seconds):
        """Game message types the client sent within that time."""
        types = []
        end = time.time() + seconds
        self.sock.settimeout(0.2)
        while time.time() < end:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                break
            self.buffer += chunk
            while len(self.buffer) >= 6:
                ftype, length, _s, _m = HEADER.unpack_from(self.buffer)
                if len(self.buffer) < 6 + length:
                    break
                payload = self.buffer[6:6 + length]
                self.buffer = self.buffer[6 + length:]
                if ftype == MESSAGE and len(payload) >= 2:
                    (word,) = struct.unpack_from("<H", payload)
                    if word & 0xF000 == GAME:
                        types.append(word & 0x0FFF)
        self.sock.settimeout(10)
        return types


def main(peers):
    in_own_namespace()
    port = session_port()
    log_dir = tempfile.mkdtemp(prefix="matchpeer")
    log = os.path.join(log_dir, "match.log")
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    listener.settimeout(15)
    peer = Peer(sys.argv[1], ["127.0.0.1:%d" % port, "--log", log, "--quit-after", "60"],
                "matchpeer")
    peers.append(peer)
    host = Host(listener)
    peer.wait(r"^@joined id=2$")
    peer.wait(r"^@tables pods=0 asteroids=0 capsules=0$")

    hostile = [
        ("setup pods past length", message(GAME | 1, setup_body(pods34(1), b"", b"", p=200))),
        ("setup asteroids past length", message(GAME | 1, setup_body(b"", asteroids22(1), b"", a=9))),
        ("setup size class 7", message(GAME | 1, setup_body(b"", asteroids22(1, [7]), b""))),
        ("level pods past length", message(GAME | 3, struct.pack("<HHH", 2, 0, 50) + pods34(1)[:26])),
        ("level size class 7", message(GAME | 3, struct.pack("<HHH", 2, 0, 0)
                                       + struct.pack("<H", 1) + asteroids22(1, [7])
                                       + struct.pack("<H", 0))),
        ("results title 21", results(21, 1)),
        ("results title 200", results(200, 1)),
        ("results rows 9", results(1, 9)),
        ("results rows 255", results(1, 255)),
        ("award index 200", message(GAME | 5, struct.pack("<IHIHH", 1, 1, 0, 0, 200))),
        ("continuation without its start", message(GAME | 6, more_body(pods34(1), b"", b"", 0))),
    ]
    for _name, msg in hostile:
        host.send_message(msg)
    # An honest world after the hostile ones: applied, answered with Ready.
    host.send_message(message(GAME | 1, setup_body(pods34(2), asteroids22(1), capsules16(1))))
    peer.wait(r"^@tables pods=2 asteroids=1 capsules=1$")
    types = host.game_messages(1.5)
    assert 2 in types, "no Ready after the Setup: %s" % types

    # The largest world in pieces, each within the payload.
    kinds = [1] * 56 + [5] * 36 + [3] * 12 + [4] * 16 + [2] * 26 + [6] * 3 + [7] * 4 + [8] * 16 \
        + [9] * 56 + [13] * 10 + [11] * 18 + [14] * 3
    sizes = [0] * 150 + [1] * 60 + [2] * 14
    pods = pods34(256, kinds)
    rocks = asteroids22(224, sizes)
    caps = capsules16(10)
    pieces = [
        message(GAME | 1, setup_body(pods[:34 * 118], b"", b"", more=1)),
        message(GAME | 6, more_body(pods[34 * 118:34 * 238], b"", b"", 1)),
        message(GAME | 6, more_body(pods[34 * 238:], rocks[:22 * 150], b"", 1)),
        message(GAME | 6, more_body(b"", rocks[22 * 150:], caps, 0)),
    ]
    for piece in pieces:
        host.send_message(piece)
    peer.wait(r"^@tables pods=256 asteroids=224 capsules=10$")
    host.sock.close()
    peer.wait(r"^@ended$", timeout=20)

    with open(log, errors="replace") as f:
        text = f.read()
    refused = [line for line in text.splitlines() if "refused message" in line]
    for line in refused:
        print(line)
    assert len(refused) == len(hostile), "%d refusals for %d hostile messages" % (
        len(refused), len(hostile))
    for needle in ("message 1 from 00000001: length", "message 1 from 00000001: value out of range",
                   "message 3 from 00000001: length", "message 3 from 00000001: value out of range",
                   "message 4 from 00000001: value out of range",
                   "message 5 from 00000001: value out of range",
                   "message 6 from 00000001: continuation without its start"):
        assert needle in text, "no line with " + needle
    assert "AddressSanitizer" not in text
    print("ok: %d hostile messages refused, the largest world applied" % len(hostile))


run(main)
