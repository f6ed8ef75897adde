"""Runs netpeer processes for the multi-process network tests, and speaks the
wire format from its byte tables with Python's struct, independently of the
C++ codecs.

Every test runs in a network namespace of its own when the machine allows
one (unshare -rn), so parallel runs never meet on a port and no packet
leaves the loopback; otherwise it uses a port chosen at random. Every wait is
bounded.
"""

import os
import queue
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

APP_ID = b"Tetherix 1.0 LAN"
MAGIC = 0x47414E54
HELLO = struct.Struct("<I16s16sIH26s")  # 68 bytes
HEADER = struct.Struct("<HHBB")  # 6 bytes

KEEPALIVE, JOINED, LEFT, NAME, TEXT, MESSAGE = range(0xAAA0, 0xAAA6)

assert HELLO.size == 68 and HEADER.size == 6


# The least time a wait for a line gives: a wait is for an event, and the
# time-outs the tests name are what an idle machine needs; a machine ten
# times slower and busy must pass as well, so that only a hang fails.
PATIENCE = 120.0


def in_own_namespace():
    """Re-runs this script in a private network namespace when possible.
    Returns True when running inside one."""
    if os.environ.get("TETHERIX_NETNS") == "1":
        return True
    if not shutil.which("unshare") or not shutil.which("ip"):
        return False
    probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True)
    if probe.returncode != 0:
        return False
    env = dict(os.environ, TETHERIX_NETNS="1")
    cmd = "ip link set lo up && exec \"$0\" \"$@\""
    rc = subprocess.run(["unshare", "-rn", "sh", "-c", cmd, sys.executable] + sys.argv,
                        env=env).returncode
    sys.exit(rc)


def session_port():
    if os.environ.get("TETHERIX_NETNS") == "1":
        return 27940
    return random.randrange(20000, 40000, 10)


class Peer:
    """One netpeer process: lines of its output, commands to its input."""

    def __init__(self, exe, args, name, env=None):
        """env: variables added to this process's environment."""
        self.name = name
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen([exe] + args + ["--name", name, "--quit-after", "120"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1,
                                     env=dict(os.environ, **(env or {})))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append("<eof>")
            self.cond.notify_all()

    def send(self, line):
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait(self, pattern, timeout=15.0, start=0):
        """The first line from index start on that matches; fails the test
        after the time-out."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + max(timeout, PATIENCE)
        with self.cond:
            while True:
                for line in self.lines[start:]:
                    m = rx.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("%s: no line matching %r in time; output:\n%s"
                                         % (self.name, pattern, "\n".join(self.lines)))
                self.cond.wait(left)

    def has(self, pattern, start=0):
        rx = re.compile(pattern)
        with self.cond:
            return any(rx.search(line) for line in self.lines[start:])

    def systems(self):
        at = self.mark()
        self.send("/systems")
        return self.wait(r"^@systems (.*)$", start=at).group(1)

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=10)

    def stop(self):
        if self.proc.poll() is None:
            self.send("/quit")
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
        return self.proc.returncode


def start_host(exe, port, peers, max_players, name="Hosty"):
    """A netpeer host of a session on the port, once it is hosting."""
    host = Peer(exe, ["host", "--port", str(port), "--max", str(max_players)], name)
    peers.append(host)
    host.wait(r"^@hosting id=1$")
    return host


def frame_bytes(ftype, payload, sender, mask, length=None):
    """A frame's 6-byte head and its payload; length may lie about the payload."""
    return HEADER.pack(ftype, len(payload) if length is None else length, sender, mask) + payload


class RawPeer:
    """A joiner written from the byte tables, free to break every rule."""

    def __init__(self, port, name=b"raw", app_id=APP_ID, handshake=True):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.id = 0
        self.udp_port = 0
        if handshake:
            self.sock.sendall(HELLO.pack(MAGIC, app_id, bytes(16), 0, 0, name))
            answer = b""
            while len(answer) < HELLO.size:
                chunk = self.sock.recv(HELLO.size - len(answer))
                if not chunk:
                    raise AssertionError("host closed the handshake")
                answer += chunk
            magic, app, _info, self.id, self.udp_port, host_name = HELLO.unpack(answer)
            assert magic == MAGIC and app == app_id, "bad answer"
            self.host_name = host_name.split(b"\0")[0]

    def frame(self, ftype, payload, sender=None, mask=0xFF, length=None):
        return frame_bytes(ftype, payload, self.id if sender is None else sender, mask, length)

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


class RawHost:
    """A session host written from the byte tables, for a joiner under test:
    it takes one joiner's handshake, gives it the system id, and then sends
    it whatever frames a test likes, true or not, as the host or as anyone."""

    def __init__(self, port, name=b"rawhost", app_id=APP_ID, system_id=2, timeout=30):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        self.listener.settimeout(timeout)
        self.name = name
        self.app_id = app_id
        self.id = system_id
        self.port = port
        self.sock = None
        self.received = b""

    def accept(self):
        """Waits for the joiner and answers its handshake; returns its name."""
        self.sock, _ = self.listener.accept()
        self.sock.settimeout(10)
        hello = b""
        while len(hello) < HELLO.size:
            chunk = self.sock.recv(HELLO.size - len(hello))
            if not chunk:
                raise AssertionError("the joiner closed the handshake")
            hello += chunk
        magic, app, _info, _id, _udp, name = HELLO.unpack(hello)
        assert magic == MAGIC and app == self.app_id, "bad hello"
        self.sock.sendall(HELLO.pack(MAGIC, self.app_id, bytes(16), self.id,
                                     (self.port + 1) & 0xFFFF, self.name))
        self.sock.setblocking(False)
        return name.split(b"\0")[0]

    def frame(self, ftype, payload, sender=1, mask=None, length=None):
        return frame_bytes(ftype, payload, sender, self.id if mask is None else mask, length)

    def send(self, data):
        self.sock.setblocking(True)
        self.sock.sendall(data)
        self.sock.setblocking(False)

    def drain(self):
        """Everything the joiner has sent since; the frames stay in received."""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                self.received += chunk
        except BlockingIOError:
            pass
        return self.received

    def frames(self):
        """(type, sender, mask, payload) of every whole frame received so far."""
        out, at, data = [], 0, self.drain()
        while at + HEADER.size <= len(data):
            ftype, length, sender, mask = HEADER.unpack_from(data, at)
            if at + HEADER.size + length > len(data):
                break
            out.append((ftype, sender, mask, data[at + HEADER.size:at + HEADER.size + length]))
            at += HEADER.size + length
        return out

    def close(self):
        if self.sock:
            self.sock.close()
        self.listener.close()


def text_payload(text):
    return text.encode() + b"\0"


def message(type_word, body=b"", clock=0.0):
    return struct.pack("<Hf", type_word, clock) + body


def status_message(status, clock=0.0):
    return message(0x1000 | 22, struct.pack("<H", status), clock)


def system_joined_payload(system_id, name):
    return struct.pack("<I24s16sIHH", system_id, name, bytes(16), 0x7F000001, 1234, 0)


def run(main):
    """Runs a test body, stopping every peer it started whatever happens."""
    peers = []
    try:
        main(peers)
    finally:
        for p in peers:
            try:
                p.stop()
            except Exception:
                pass
        # TETHERIX_NET_VERBOSE=1 shows what every peer printed.
        if os.environ.get("TETHERIX_NET_VERBOSE") == "1":
            for p in peers:
                print("=== %s" % p.name)
                with p.cond:
                    print("\n".join(p.lines))
