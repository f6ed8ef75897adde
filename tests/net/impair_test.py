#!/usr/bin/env python3
"""The socket layer's loss and delay switch between two netpeer processes on
the loopback: a joiner started with TETHERIX_NET_IMPAIR says so in its log,
drops its share of the datagrams it sends (unreliable game messages) and
delivers the rest, holds back its stream sends (reliable game messages) by
the delay, keeps them in order, and logs its tally when it leaves; the host,
without the switch, is unaffected.

usage: impair_test.py NETPEER
"""

import re
import sys
import time

from netpeer_harness import Peer, in_own_namespace, run, session_port, start_host

COUNT = 400
LOSS = 0.3
DELAY_MS = 60
JITTER_MS = 10


def received(host, type_, start=0):
    rx = re.compile(r"^@message from=2 type=%d len=\d+ hex=([0-9a-f]*)$" % type_)
    with host.cond:
        return [m.group(1) for m in (rx.search(line) for line in host.lines[start:]) if m]


def main(peers):
    exe = sys.argv[1]
    port = str(session_port())
    host = start_host(exe, port, peers, 2)
    setting = "loss=%g,delay=%d,jitter=%d,seed=5" % (LOSS, DELAY_MS, JITTER_MS)
    joiner = Peer(exe, ["join", "127.0.0.1:" + port], "slow", env={"TETHERIX_NET_IMPAIR": setting})
    peers.append(joiner)
    joiner.wait(r"^@joined id=2$", timeout=30)
    joiner.wait(r"^Network impairment: 30\.0% of datagrams dropped, sends delayed 60 \+- 10 ms, "
                r"seed 5$")
    assert not host.has(r"^Network impairment"), "the host has no switch"
    host.wait(r"^@system-joined id=2 name=slow$", timeout=30)

    # A reliable message takes at least the delay less the jitter; the
    # host's own loop adds little.
    mark = host.mark()
    t0 = time.monotonic()
    joiner.send("/game 1 8 reliable 01")
    host.wait(r"^@message from=2 type=8 ", start=mark)
    took = (time.monotonic() - t0) * 1000.0
    assert took >= DELAY_MS - JITTER_MS - 1, "a reliable message came after %.1f ms" % took

    # Reliable messages keep their order through the jitter.
    mark = host.mark()
    for i in range(50):
        joiner.send("/game 1 9 reliable %04x" % i)
    host.wait(r"^@message from=2 type=9 len=8 hex=0031$", start=mark, timeout=30)
    order = received(host, 9, mark)
    assert order == ["%04x" % i for i in range(50)], order

    # Unreliable messages by datagram: about the share dropped, the rest
    # delivered. Sent in small batches so that no socket buffer overflows.
    mark = host.mark()
    for first in range(0, COUNT, 20):
        for i in range(first, first + 20):
            joiner.send("/game 1 7 %04x" % i)
        time.sleep(0.05)
    joiner.send("/game 1 8 reliable 02")
    host.wait(r"^@message from=2 type=8 len=7 hex=02$", start=mark, timeout=30)
    time.sleep(0.5)  # the last datagrams are due after the delay as well
    got = received(host, 7, mark)
    assert len(set(got)) == len(got), "no datagram arrives twice"
    share = 1.0 - len(got) / COUNT
    # 400 draws at 0.3: within about four standard deviations (0.023).
    assert abs(share - LOSS) < 0.1, "dropped %.3f of the datagrams" % share

    # Leaving, the joiner logs the tally: no datagram beyond one frame.
    joiner.send("/quit")
    m = joiner.wait(r"^Network impairment: (\d+) datagrams, (\d+) dropped, the largest (\d+) bytes$")
    sent, dropped, largest = (int(v) for v in m.groups())
    assert sent >= COUNT and 0 < largest <= 1024, m.group(0)
    print("impairment test passed: %d of %d datagrams dropped (%.1f%%), a reliable message "
          "took %.0f ms, %d datagrams sent by the joiner in all, the largest %d bytes"
          % (COUNT - len(got), COUNT, 100.0 * share, took, sent, largest))


if __name__ == "__main__":
    in_own_namespace()
    run(main)
