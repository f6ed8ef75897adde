#!/usr/bin/env python3
"""Two craftpeer processes in a network namespace of their own (loopback
only): a craft registered on the host appears on the joiner as a craft
proxy with the host's object id; the config sent when a pod docks and the
kill report are applied there.

usage: craft_session_test.py CRAFTPEER NET_TEST_DIR
"""

import sys

sys.path.insert(0, sys.argv[2])
from netpeer_harness import Peer, in_own_namespace, run, session_port  # noqa: E402


def main(peers):
    exe = sys.argv[1]
    port = session_port()
    host = Peer(exe, ["host", "--port", str(port)], "alice")
    peers.append(host)
    host.wait(r"^@hosting id=1$")
    joiner = Peer(exe, ["join", "127.0.0.1:%d" % port], "bob")
    peers.append(joiner)
    joiner.wait(r"^@joined id=2$")

    host.send("/craft Ace")
    oid = host.wait(r"^@registered id=(\d+)$").group(1)
    joiner.wait(r"^@proxy owner=1 id=%s kind=0 pods=1 state=\d+$" % oid)

    host.send("/dock")
    host.wait(r"^@docked pods=2$")
    joiner.wait(r"^@proxy owner=1 id=%s kind=0 pods=2 state=1$" % oid)
    host.send("/dock")
    host.wait(r"^@docked pods=3$")
    joiner.wait(r"^@proxy owner=1 id=%s kind=0 pods=3 state=1$" % oid)

    host.send("/kill")
    host.wait(r"^@killed state=2$")
    joiner.wait(r"^@proxy owner=1 id=%s kind=0 pods=\d+ state=2$" % oid)
    print("proxy %s took the config and the kill" % oid)


if __name__ == "__main__":
    in_own_namespace()
    run(main)
