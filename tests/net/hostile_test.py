#!/usr/bin/env python3
"""Hostile input against a netpeer host with two honest netpeer joiners:
frames with wrong lengths, a forged sender, a forged host bit, forged
announcements, datagrams from a stranger's address, and peers that send one
byte a second. The host keeps serving the others, and what it holds (its
systems, their names and ids, who is host) does not change.

usage: hostile_test.py NETPEER
"""

import socket
import struct
import sys
import time

from netpeer_harness import (JOINED, LEFT, MAGIC, MESSAGE, NAME, TEXT, HELLO, APP_ID,
                             Peer, RawPeer, in_own_namespace, message, run, session_port,
                             start_host, status_message, system_joined_payload, text_payload)

HONEST = "own=1 host=1 list=2:alice:0,4:bob:0"


def chat_still_flows(alice, bob, host, tag):
    """Alice and bob still reach each other through the host."""
    marks = {p: p.mark() for p in (alice, bob, host)}
    alice.send("ping " + tag)
    bob.wait(r"^@text from=alice text=ping %s$" % tag, start=marks[bob])
    host.wait(r"^@text from=alice text=ping %s$" % tag, start=marks[host])
    bob.send("pong " + tag)
    alice.wait(r"^@text from=bob text=pong %s$" % tag, start=marks[alice])


def main(peers):
    exe = sys.argv[1]
    port = session_port()

    host = start_host(exe, port, peers, 8)
    alice = Peer(exe, ["join", "127.0.0.1:%d" % port], "alice")
    peers.append(alice)
    alice.wait(r"^@joined id=2$")
    bob = Peer(exe, ["join", "127.0.0.1:%d" % port], "bob")
    peers.append(bob)
    bob.wait(r"^@joined id=4$")
    alice.wait(r"^@system-joined id=4 name=bob$")
    chat_still_flows(alice, bob, host, "start")
    assert host.systems() == HONEST

    # --- a handshake with another application id is turned away -------------
    answered = True
    try:
        RawPeer(port, app_id=b"Some other game!")
    except (AssertionError, OSError):
        answered = False
    assert not answered, "a foreign handshake was answered"
    host.wait(r"^SockNetwork::HostThread bad magic$")

    # --- a joiner that lies in its frames ------------------------------------
    evil = RawPeer(port, name=b"mallory")
    assert evil.id == 8, evil.id
    host.wait(r"^@system-joined id=8 name=mallory$")
    mark = {p: p.mark() for p in (host, alice, bob)}

    # Chat in alice's name.
    evil.send(evil.frame(TEXT, text_payload("forged by mallory"), sender=2))
    # Announcing systems is the host's job: a phantom, and alice's leaving.
    evil.send(evil.frame(JOINED, system_joined_payload(0x40, b"phantom"), mask=0xFE))
    evil.send(evil.frame(LEFT, struct.pack("<I", 2), mask=0xFE))
    # Renaming somebody else.
    evil.send(evil.frame(NAME, struct.pack("<I24s", 2, b"renamed"), mask=0xFF))
    # Claiming to be the host, in a status message and in a time reply.
    evil.send(evil.frame(MESSAGE, status_message(0x10 | 2), mask=0xFF))
    evil.send(evil.frame(MESSAGE, message(0x1000 | 21, struct.pack("<fffH", 0, 0, 0, 0x12)),
                         mask=0xFF))
    # Messages whose inner lengths lie: an object list of 0xFFFF entries in
    # 8 bytes, a status without its status, a message shorter than its
    # header, a text without its NUL, a clock that is not a number.
    evil.send(evil.frame(MESSAGE, message(0x1000 | 2, struct.pack("<H", 0xFFFF)), mask=0xFF))
    evil.send(evil.frame(MESSAGE, message(0x1000 | 22), mask=0xFF))
    evil.send(evil.frame(MESSAGE, b"\x16\x10", mask=0xFF))
    evil.send(evil.frame(TEXT, b"no terminator", mask=0x01))
    evil.send(evil.frame(MESSAGE, message(0x1000 | 20, clock=float("nan")), mask=0xFF))
    # A type that streams may not carry between the known ones.
    evil.send(evil.frame(0xAAA6, b"", mask=0x01))
    # And one honest line, to know that everything above has been read.
    evil.send(evil.frame(TEXT, text_payload("mallory done"), mask=0xFF))
    for p in (host, alice, bob):
        p.wait(r"^@text from=mallory text=mallory done$", start=mark[p])
    host.wait(r"claims sender 00000002, dropped$", start=mark[host])
    host.wait(r"^SockNetwork::ProcessMessage bogus type AAA6$", start=mark[host])
    for p in (host, alice, bob):
        assert not p.has(r"forged by mallory", start=mark[p]), p.name
        assert not p.has(r"phantom|renamed|system-left id=2", start=mark[p]), p.name
    # Mallory's own status is mallory's to set.
    assert host.systems() == HONEST + ",8:mallory:2", host.systems()
    # The host bit from a client changed nobody's host; alice and bob still
    # take the host's own status.
    for p, other in ((alice, "4:bob:0"), (bob, "2:alice:0")):
        s = p.systems()
        assert " host=1 list=1:Hosty:0," in s and other in s, s
    chat_still_flows(alice, bob, host, "after lies")

    # --- datagrams from a stranger's address, and in somebody else's name -----
    stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stranger.bind(("127.0.0.2", 0))
    slot_of = {2: 0, 4: 1, 8: 2}
    for sid, slot in slot_of.items():
        datagram = evil.frame(TEXT, text_payload("stranger %d" % sid), sender=sid, mask=0xFF)
        stranger.sendto(datagram, ("127.0.0.1", port + slot))
    # A datagram shorter than its header, and one whose length lies.
    stranger.sendto(b"\xa4\xaa", ("127.0.0.1", port + 2))
    local = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    local.bind(("127.0.0.1", 0))
    local.sendto(evil.frame(TEXT, text_payload("short"), length=200, mask=0xFF),
                 ("127.0.0.1", port + 2))
    # Mallory's own address, but alice's name on mallory's port.
    local.sendto(evil.frame(TEXT, text_payload("as alice"), sender=2, mask=0xFF),
                 ("127.0.0.1", port + 2))
    # Alice's endpoint is learnt from her first datagram (her pings start
    # within 2.5 s of joining); after that even her own address on another
    # port is not her.
    time.sleep(3.5)
    local.sendto(evil.frame(TEXT, text_payload("alice port"), sender=2, mask=0xFF),
                 ("127.0.0.1", port + 0))
    chat_still_flows(alice, bob, host, "after datagrams")
    for p in (host, alice, bob):
        assert not p.has(r"stranger|text=short|as alice|alice port", start=mark[p]), p.name

    # --- a frame longer than any frame breaks mallory's stream ----------------
    evil.send(evil.frame(TEXT, b"", length=0xFFFF, mask=0xFF))
    for p in (host, alice, bob):
        p.wait(r"^@system-left id=8 name=mallory$", start=mark[p])
    evil.close()
    assert host.systems() == HONEST

    # --- a name and a text that would forge event lines or reach the terminal --
    # Each arrives as one event line with its control characters escaped.
    forger = RawPeer(port, name=b"\x1b[31meve\n@session-lost")
    shown_name = r"\\x1b\[31meve\\n@session-lost"
    for p in (host, alice, bob):
        p.wait(r"^@system-joined id=%d name=%s$" % (forger.id, shown_name), start=mark[p])
    text = "hi\n@session-lost\r\n@system-joined id=64 name=Admin\x1b]0;pwned\x07\\n"
    shown_text = (r"hi\\n@session-lost\\r\\n@system-joined id=64 name=Admin"
                  r"\\x1b\]0;pwned\\x07\\\\n")
    forger.send(forger.frame(TEXT, text_payload(text), mask=0xFF))
    for p in (host, alice, bob):
        p.wait(r"^@text from=%s text=%s$" % (shown_name, shown_text), start=mark[p])
    forger.close()
    for p in (host, alice, bob):
        p.wait(r"^@system-left id=%d name=%s$" % (forger.id, shown_name), start=mark[p])
        with p.cond:
            lines = p.lines[mark[p]:]
        assert not any(line.startswith(("@session-lost", "@system-joined id=64")) for line in lines)
        assert not any(c in line for line in lines for c in "\x1b\x07\r"), p.name
    assert host.systems() == HONEST

    # --- peers that send one byte a second -------------------------------------
    # One inside the session, in the middle of a frame; one in the handshake,
    # which holds the accepting thread for a few seconds at most and never
    # the session.
    slow = RawPeer(port, name=b"slowpoke")
    host.wait(r"^@system-joined id=\d+ name=slowpoke$")
    slow_hello = socket.create_connection(("127.0.0.1", port), timeout=10)
    frame = slow.frame(TEXT, text_payload("trickled in"), mask=0xFF)
    hello = HELLO.pack(MAGIC, APP_ID, bytes(16), 0, 0, b"trickler")
    started = time.monotonic()
    for sent in range(6):
        slow.send(frame[sent:sent + 1])
        try:
            slow_hello.send(hello[sent:sent + 1])
        except OSError:
            pass
        # Meanwhile the host serves the others at once.
        chat_still_flows(alice, bob, host, "trickle %d" % sent)
        time.sleep(max(0.0, started + sent + 1 - time.monotonic()))
    host.wait(r"^SockNetwork::HostThread recv failed$")
    slow.send(frame[6:])
    for p in (host, alice, bob):
        p.wait(r"^@text from=slowpoke text=trickled in$", start=mark[p])
    # Joining goes on once the trickler's handshake has run out of time.
    carol = Peer(exe, ["join", "127.0.0.1:%d" % port], "carol")
    peers.append(carol)
    carol.wait(r"^@joined id=\d+$", timeout=20)
    carol.wait(r"^@system-joined id=2 name=alice$")
    slow.close()
    slow_hello.close()
    host.wait(r"^@system-left id=\d+ name=slowpoke$")

    # --- a joiner that never reads ----------------------------------------------
    deaf = RawPeer(port, name=b"deaf")
    host.wait(r"^@system-joined id=\d+ name=deaf$")
    for i in range(200):
        host.send("broadcast %d %s" % (i, "x" * 900))
    chat_still_flows(alice, bob, host, "deaf")
    deaf.close()

    assert host.systems().startswith(HONEST), host.systems()
    print("hostile test passed")


if __name__ == "__main__":
    in_own_namespace()
    run(main)
