#!/usr/bin/env python3
"""One host and three joiners, each its own netpeer process on the loopback:
they exchange names and chat, see each other join and leave, the host relays
by destination mask, shared objects appear on the others, a machine that
comes while the session is full waits until a slot frees, and a joiner that
vanishes is noticed and removed; out-of-range arguments are refused.

usage: session_test.py NETPEER
"""

import socket
import subprocess
import sys

from netpeer_harness import (APP_ID, HELLO, MAGIC, Peer, in_own_namespace, run, session_port,
                             start_host)


# Numbers out of range are refused before anything starts; 65536 players
# once wrapped to 0 and left a host nobody could join.
BAD_ARGUMENTS = (
    ["host", "--max", "65536"],
    ["host", "--max", "0"],
    ["host", "--max", "9"],
    ["host", "--max", "-1"],
    ["host", "--max", "4x"],
    ["host", "--port", "70000"],
    ["host", "--port", "0"],
    ["join", "127.0.0.1", "--port", "-5"],
    ["host", "--quit-after", "soon"],
)


def refuses_bad_arguments(exe):
    for args in BAD_ARGUMENTS:
        r = subprocess.run([exe] + args, capture_output=True, text=True, timeout=10)
        assert r.returncode == 64, (args, r.returncode, r.stdout, r.stderr)
        assert "usage: netpeer" in r.stderr and "takes a number" in r.stderr, (args, r.stderr)
        assert "@host" not in r.stdout and "NETWORK" not in r.stdout, (args, r.stdout)


def main(peers):
    exe = sys.argv[1]
    port = str(session_port())
    refuses_bad_arguments(exe)

    host = start_host(exe, port, peers, 4)

    joiners = {}
    for name, expected_id in (("alice", 2), ("bob", 4), ("carol", 8)):
        p = Peer(exe, ["join", "127.0.0.1:" + port], name)
        peers.append(p)
        p.wait(r"^@joined id=%d$" % expected_id)
        joiners[name] = p
    alice, bob, carol = joiners["alice"], joiners["bob"], joiners["carol"]

    # Everybody learns everybody's name, whoever came first.
    expect = {
        host: [(2, "alice"), (4, "bob"), (8, "carol")],
        alice: [(1, "Hosty"), (4, "bob"), (8, "carol")],
        bob: [(1, "Hosty"), (2, "alice"), (8, "carol")],
        carol: [(1, "Hosty"), (2, "alice"), (4, "bob")],
    }
    for p, systems in expect.items():
        for sid, name in systems:
            p.wait(r"^@system-joined id=%d name=%s$" % (sid, name))
    assert host.systems() == "own=1 host=1 list=2:alice:0,4:bob:0,8:carol:0"
    assert carol.systems() == "own=8 host=1 list=1:Hosty:0,2:alice:0,4:bob:0"

    # Chat to everybody.
    alice.send("hello all")
    for p in (host, bob, carol):
        p.wait(r"^@text from=alice text=hello all$")

    # By mask: bob to carol only, as text and as a reliable game message; the
    # host relays both and handles neither.
    marks = {p: p.mark() for p in (host, alice, carol)}
    bob.send("/to 8 for carol only")
    bob.send("/game 8 5 reliable c0ffee")
    bob.send("/game a 6 reliable 01")  # alice and carol
    bob.send("after the secret")
    carol.wait(r"^@text from=bob text=for carol only$", start=marks[carol])
    carol.wait(r"^@message from=4 type=5 len=9 hex=c0ffee$", start=marks[carol])
    carol.wait(r"^@message from=4 type=6 len=7 hex=01$", start=marks[carol])
    alice.wait(r"^@message from=4 type=6 len=7 hex=01$", start=marks[alice])
    for p in (host, alice):
        p.wait(r"^@text from=bob text=after the secret$", start=marks[p])
        assert not p.has(r"for carol only", start=marks[p]), p.name
        assert not p.has(r"type=5", start=marks[p]), p.name
    assert not host.has(r"type=6", start=marks[host])

    # A shared object of the host appears on every joiner.
    host.send("/register castle1 3")
    for p in (alice, bob, carol):
        p.wait(r"^@proxy-join owner=1 kind=3 name=castle1$")

    # A rename reaches everybody.
    carol.send("/name caroline")
    for _ in range(50):
        if all("8:caroline" in p.systems() for p in (host, alice, bob)):
            break
    else:
        raise AssertionError("rename not seen")

    # The session is full: a fifth machine's hello waits unanswered in the
    # listen backlog until a slot frees, then gets that slot.
    waiter = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
    waiter.sendall(HELLO.pack(MAGIC, APP_ID, bytes(16), 0, 0, b"waiter"))
    waiter.settimeout(1.0)
    try:
        early = waiter.recv(HELLO.size)
    except socket.timeout:
        early = None
    assert early is None, early

    # A clean leave.
    carol.send("/quit")
    assert carol.proc.wait(timeout=15) == 0
    for p in (host, alice, bob):
        p.wait(r"^@system-left id=8 name=caroline$")
    waiter.settimeout(10.0)
    answer = b""
    while len(answer) < HELLO.size:
        chunk = waiter.recv(HELLO.size - len(answer))
        assert chunk, "the waiting machine was turned away"
        answer += chunk
    assert HELLO.unpack(answer)[3] == 8, HELLO.unpack(answer)
    host.wait(r"^@system-joined id=8 name=waiter$")
    waiter.close()
    host.wait(r"^@system-left id=8 name=waiter$")

    # A joiner that vanishes without a word.
    bob.kill()
    for p in (host, alice):
        p.wait(r"^@system-left id=4 name=bob$")
    assert host.systems() == "own=1 host=1 list=2:alice:0"
    alice.send("still here")
    host.wait(r"^@text from=alice text=still here$")

    # A newcomer takes a free slot and learns who is there.
    dave = Peer(exe, ["join", "127.0.0.1:" + port], "dave")
    peers.append(dave)
    dave.wait(r"^@joined id=(2|4|8)$")
    dave.wait(r"^@system-joined id=2 name=alice$")
    dave.wait(r"^@proxy-join owner=1 kind=3 name=castle1$")

    # The host goes: every joiner loses the session.
    host.send("/quit")
    assert host.proc.wait(timeout=15) == 0
    for p in (alice, dave):
        p.wait(r"^@session-lost$")
        assert p.proc.wait(timeout=15) == 3
    print("session test passed")


if __name__ == "__main__":
    in_own_namespace()
    run(main)
