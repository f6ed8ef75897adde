#!/usr/bin/env python3
"""A netpeer host under a flood of connections that never handshake: 50 that
stay silent and 50 that send junk (bytes of no hello, part of a hello, a
hello trickled a byte at a time, a request of another protocol, a large
blob), and 20 more of those kinds arriving every second. Meanwhile an
honest netpeer joins within its own handshake time and chats with the host
both ways; so does a second one later on. Loopback only; the flood is
bounded in count and time.

usage: flood_test.py NETPEER
"""

import errno
import selectors
import socket
import sys
import threading
import time

from netpeer_harness import (APP_ID, HELLO, MAGIC, Peer, in_own_namespace, run, session_port,
                             start_host)

STANDING_IDLE = 50
STANDING_JUNK = 50
ARRIVALS_PER_SECOND = 20
FLOOD_SECONDS = 20.0  # the flood stops by itself after this at the latest
# The joiner waits this long for the host's answer after its hello
# (SockNetwork::JoinThread); the host must answer well within it.
JOIN_ANSWER_SECONDS = 3.0

HELLO_BYTES = HELLO.pack(MAGIC, APP_ID, bytes(16), 0, 0, b"not-a-player")
JUNK = {
    "garbage": bytes((i * 37 + 11) & 0xFF for i in range(HELLO.size)),
    "partial": HELLO_BYTES[:40],
    "trickle": HELLO_BYTES,  # one byte every half second
    "http": b"GET / HTTP/1.0\r\n\r\n",
    "blob": b"\xff" * 65536,
}
JUNK_KINDS = sorted(JUNK)


class Flood:
    """Opens and keeps connections to the host from one thread, without
    blocking on any of them."""

    def __init__(self, port):
        self.port = port
        self.sel = selectors.DefaultSelector()
        self.conns = {}  # socket -> [kind, bytes still to send, next trickle time]
        self.opened = 0
        self.connected = 0
        self.closed_by_host = 0
        self.stop = threading.Event()
        self.thread = None

    def open(self, kind):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        rc = s.connect_ex(("127.0.0.1", self.port))
        if rc not in (0, errno.EINPROGRESS):
            s.close()
            return
        payload = b"" if kind == "idle" else JUNK[kind]
        self.conns[s] = [kind, payload, 0.0, False]
        self.sel.register(s, selectors.EVENT_WRITE)
        self.opened += 1

    def _send_some(self, s, state, now):
        kind, rest, next_time, _ = state
        if not rest:
            return
        if kind == "trickle":
            if now < next_time:
                return
            chunk, state[2] = rest[:1], now + 0.5
        else:
            chunk = rest
        try:
            n = s.send(chunk)
        except BlockingIOError:
            return
        except OSError:
            state[1] = b""
            return
        state[1] = rest[n:]

    def _drop(self, s):
        self.sel.unregister(s)
        s.close()
        del self.conns[s]

    def step(self, timeout):
        now = time.monotonic()
        for key, events in self.sel.select(timeout):
            s = key.fileobj
            state = self.conns.get(s)
            if state is None:
                continue
            if not state[3]:
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    self._drop(s)
                    continue
                state[3] = True
                self.connected += 1
                self.sel.modify(s, selectors.EVENT_READ)
                self._send_some(s, state, now)
                continue
            try:
                data = s.recv(4096)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                self.closed_by_host += 1
                self._drop(s)
        for s, state in list(self.conns.items()):
            if state[3]:
                self._send_some(s, state, now)

    def start_standing(self):
        for i in range(STANDING_IDLE):
            self.open("idle")
        for i in range(STANDING_JUNK):
            self.open(JUNK_KINDS[i % len(JUNK_KINDS)])

    def wait_connected(self, count, timeout):
        deadline = time.monotonic() + timeout
        while self.connected < count and time.monotonic() < deadline:
            self.step(0.05)

    def run_arrivals(self):
        start = time.monotonic()
        n = 0
        while not self.stop.is_set() and time.monotonic() - start < FLOOD_SECONDS:
            due = int((time.monotonic() - start) * ARRIVALS_PER_SECOND)
            while n < due:
                kinds = ["idle"] + JUNK_KINDS
                self.open(kinds[n % len(kinds)])
                n += 1
            self.step(0.01)
        self.close_all()

    def start_arrivals(self):
        self.thread = threading.Thread(target=self.run_arrivals, daemon=True)
        self.thread.start()

    def finish(self):
        self.stop.set()
        if self.thread:
            self.thread.join(timeout=10)
        else:
            self.close_all()

    def close_all(self):
        for s in list(self.conns):
            self._drop(s)


def join_and_chat(exe, port, host, name, expected_id, peers):
    mark = host.mark()
    started = time.monotonic()
    joiner = Peer(exe, ["join", "127.0.0.1:%d" % port], name)
    peers.append(joiner)
    joiner.wait(r"^@(joined id=\d+|join-failed)$", timeout=15)
    took = time.monotonic() - started
    assert not joiner.has(r"^@join-failed$"), "\n".join(joiner.lines)
    joiner.wait(r"^@joined id=%d$" % expected_id, timeout=1)
    # Starting the process and connecting come before the handshake; all of
    # it stays inside the joiner's wait for the answer.
    assert took < JOIN_ANSWER_SECONDS, "%s took %.2f s to join" % (name, took)
    host.wait(r"^@system-joined id=%d name=%s$" % (expected_id, name), start=mark)
    joiner.send("hello from %s" % name)
    host.wait(r"^@text from=%s text=hello from %s$" % (name, name), start=mark)
    host.send("welcome %s" % name)
    joiner.wait(r"^@text from=Hosty text=welcome %s$" % name)
    return took


def main(peers):
    exe = sys.argv[1]
    port = session_port()
    host = start_host(exe, port, peers, 8)

    flood = Flood(port)
    try:
        flood.start_standing()
        flood.wait_connected(STANDING_IDLE + STANDING_JUNK, 10.0)
        flood.start_arrivals()
        time.sleep(1.0)
        first = join_and_chat(exe, port, host, "alice", 2, peers)
        # Later, with the standing connections timed out or pushed out and
        # new ones still arriving.
        time.sleep(3.0)
        second = join_and_chat(exe, port, host, "bob", 4, peers)
    finally:
        flood.finish()

    # The flood reached the host and was turned away there.
    assert flood.opened >= STANDING_IDLE + STANDING_JUNK + 4 * ARRIVALS_PER_SECOND, flood.opened
    assert flood.closed_by_host >= STANDING_IDLE, flood.closed_by_host
    assert host.has(r"^SockNetwork::HostThread bad magic$")
    assert host.has(r"^SockNetwork::HostThread (recv wait failed|too many handshakes)")
    assert host.systems() == "own=1 host=1 list=2:alice:0,4:bob:0", host.systems()
    print("flood test passed: %d connections, joins in %.2f s and %.2f s"
          % (flood.opened, first, second))


if __name__ == "__main__":
    in_own_namespace()
    run(main)
