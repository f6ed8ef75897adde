#!/usr/bin/env python3
"""A networked deathmatch between two whole game processes on the loopback, in
a network namespace of its own with an X server of its own (the lobby test's
games and X server).

  clean     Alice's game started with "/host", Bob's with "/join 127.0.0.1",
            both on the deathmatch page (three minutes) and launched by Enter
            on Launch: both start the same deathmatch, Bob applies the world
            Alice sent (the same counts and hash), each machine shows the
            other's craft as a network player under the id the other gave it,
            the match ends on Alice's by time, and both show the same results
            and then the exit picture and the front end.
  impaired  The same over a poor line (5 % of the datagrams lost, 50 +- 10 ms
            late): the live pods at the end agree, the results agree, and no
            datagram went out over 1024 bytes.
  host_ends Alice ends the match early from her pause menu (End Game): Bob is
            told that the host has ended the game and goes back to the front
            end, Alice passes the exit picture there, still in one session.
  fight     Four computer crafts on Alice's machine fight each other and the
            two idle crafts in matches of three minutes: pods are destroyed,
            split off and respawned (Bob receives messages 11, 12 and 13),
            someone scores, and the live pods at the end and the results of
            each match agree. A slow machine fights less in a match, so the
            pair plays up to four matches until all of it has happened.
  fight_impaired  The same under 10 % datagram loss and 150 +- 50 ms delay.
  departed  Carol joins Alice and Bob and quits: the roster Alice draws as
            she launches after "Player left: Carol" has no row for her, and
            Bob's launch starts their match without waiting for her.
  late_datagrams  Ten starts in one session with Bob's datagrams 600 ms
            behind his stream messages, Bob launching last: his craft's
            attach may reach Alice while she is still in the front end. Bob
            receives and applies Alice's world in every start; Alice ends each
            match from her pause menu once he has.

usage: net_match_test.py TETHERIX PART
"""
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lobby_test import ENTERED, Game, fail, lobby_line, run_part  # noqa: E402

# No computer craft: the two idle crafts stay alive and the time limit ends the match.
DEATHMATCH = ["GameMode:short=3", "Deathmatch/Lives:short=3", "Deathmatch/Opponents:short=0",
              "Deathmatch/TimeLimit:short=3", "Deathmatch/Level:short=1", "EnableAttract:bool=0"]
START = r"^DEATH, Lives: .*$"


def between(log, first, last):
    """The lines of the log from the first match of first to the next of last."""
    out, on = [], False
    for line in log.splitlines():
        if not on and re.search(first, line):
            on = True
        if on:
            out.append(line)
            if re.search(last, line) and len(out) > 1:
                break
    return out


def launched(game, mark=0):
    """Whether the game's last word on its launch since that point of its log is that
    it waits (Launch is a toggle: a second Enter cancels it), or its match has started."""
    log = game.log()[mark:]
    if re.search(START, log, re.M):
        return True
    said = re.findall(r"^Lobby: (Waiting for the other players|Launch cancelled)", log, re.M)
    return bool(said) and said[-1] == "Waiting for the other players"


def launch(game):
    """Enter on Launch (the focus is on it as the front end enters); tried again
    while the game does not wait for the others (a key may be lost while the window
    takes the focus). A busy game may take many seconds to show the key's line, and
    an Enter sent again too early would cancel the launch. Returns the point of the
    log where the launch began."""
    mark = len(game.log())
    for _ in range(3):
        game.key("Return")
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            if launched(game, mark):
                return mark
            time.sleep(0.2)
    fail("%s: Enter on Launch did not launch:\n%s" % (game.name, game.log()[-3000:]))


def roster_status(game, name):
    """The status the game's roster last showed for that player, or None."""
    rows = re.findall(r"^Roster: . %s <(\w+)>$" % re.escape(name), game.log(), re.M)
    return rows[-1] if rows else None


def wait_roster(game, name, status, timeout=30):
    deadline = time.monotonic() + timeout
    while roster_status(game, name) != status:
        if time.monotonic() > deadline:
            fail("%s's roster shows %s %s, not %s:\n%s" % (
                game.name, name, roster_status(game, name), status, game.log()[-3000:]))
        time.sleep(0.2)


def end_from_pause_menu(game, count):
    """The host ends its match from the pause menu (its focus starts on Continue; End
    Game is above it): its exit picture is entered for the count-th time."""
    for _ in range(3):
        game.key("Escape", "Up", "Return")
        time.sleep(2)
        if len(re.findall(r"^Exit picture entered", game.log(), re.M)) >= count:
            return
    game.wait(r"^Exit picture entered", 30, count=count)


def join_pair(root, env, port, own_namespace, match=DEATHMATCH, bob_env=None):
    """Alice hosting, Bob joined (with an environment of his own when given), both
    idle in the lobby."""
    host_settings = [] if own_namespace else ["NetHost/Port:int=%d" % port]
    address = "127.0.0.1" if own_namespace else "127.0.0.1:%d" % port
    alice = Game(root, "Alice", "Alice", env, match + host_settings)
    bob = Game(root, "Bob", "Bob", bob_env or env, match)
    alice.start(["/host"])
    alice.wait(ENTERED, 20)
    alice.wait(lobby_line("Waiting for players to join"), 20)
    bob.start(["/join", address], x=0)
    bob.wait(ENTERED, 20)
    bob.wait(lobby_line("Connected"), 20)
    alice.wait(r"^Roster: .*Bob <Idle", 10)
    bob.wait(r"^Roster: .*Alice <Idle", 10)
    return alice, bob


def start_pair(root, env, port, own_namespace, match=DEATHMATCH):
    """Alice hosting, Bob joined, both launched into the same deathmatch."""
    alice, bob = join_pair(root, env, port, own_namespace, match)
    launch(alice)
    launch(bob)
    # A key meant for one window that reached the other would have undone its launch.
    for g in (alice, bob):
        if not launched(g):
            fail("%s: the launch was cancelled:\n%s" % (g.name, g.log()[-3000:]))
    return alice, bob


def world_applied(alice, bob, count=1, timeout=60):
    """Alice's count-th world sent and Bob's count-th applied, the same world (the same
    counts and hash), as the two lines."""
    sent = alice.wait(r"^NetTrace SetupSent .*$", timeout, count=count)[count - 1]
    applied = bob.wait(r"^NetTrace SetupApplied .*$", timeout, count=count)[count - 1]
    print("%s\n%s" % (sent, applied))
    if sent.split(" pods ")[1] != applied.split(" pods ")[1]:
        fail("Bob's world %d is not the one Alice sent" % count)
    return sent, applied


def host_ends(root, env, port, own_namespace):
    env = dict(env, TETHERIX_NET_TRACE="1")
    games = []
    try:
        games = list(start_pair(root, env, port, own_namespace))
        alice, bob = games
        bob.wait(r"^NetTrace SetupApplied .*$", 30)
        time.sleep(3)
        end_from_pause_menu(alice, 1)
        bob.wait(lobby_line("The host has ended the game"), 30)
        # The host passes the exit picture; a client told the host has ended the
        # game goes straight back to the front end.
        for g, want in ((alice, ["DEATH,", "Exit", "Front"]), (bob, ["DEATH,", "Front"])):
            g.wait(ENTERED, 60, count=2)
            road = [l for l in between(g.log(), START, ENTERED)
                    if re.match(r"^(DEATH|Exit picture|Front end)", l)]
            print("%s's road: %s" % (g.name, road))
            if [r.split()[0] for r in road] != want:
                fail("%s's road from the match was %s" % (g.name, road))
        # Still one session: each roster shows the other again.
        time.sleep(2)
        alice.wait(r"^Roster: .*Bob <Idle", 10)
        bob.wait(r"^Roster: .*Alice <Idle", 10)
        for g in games:
            g.close()
    finally:
        for g in games:
            g.kill()


def departed(root, env, port, own_namespace):
    env = dict(env, TETHERIX_NET_TRACE="1")
    games = []
    try:
        games = list(join_pair(root, env, port, own_namespace))
        alice, bob = games
        carol = Game(root, "Carol", "Carol", env, DEATHMATCH)
        games.append(carol)
        carol.start(["/join", "127.0.0.1" if own_namespace else "127.0.0.1:%d" % port], x=300)
        carol.wait(lobby_line("Connected"), 20)
        wait_roster(alice, "Carol", "Idle")
        carol.close()
        alice.wait(lobby_line("Player left: Carol"), 30)
        # Alice launches: the roster she draws then (herself ready) has no row for
        # Carol, and Bob's launch starts the match without waiting for her.
        launch(alice)
        wait_roster(alice, "Alice", "Ready")
        log = alice.log()
        after = log[log.index("Lobby: Player left: Carol"):]
        rows = []
        for line in after[after.index("Roster: * Alice <Ready>"):].splitlines():
            if not line.startswith("Roster: ") or (rows and line.startswith("Roster: * ")):
                break
            rows.append(line)
        print("Alice's roster as she launched: %s" % rows)
        if any("Carol" in r for r in rows):
            fail("Alice's roster still shows Carol: %s" % rows)
        launch(bob)
        for g in (alice, bob):
            g.wait(START, 60)
        world_applied(alice, bob)
        end_from_pause_menu(alice, 1)
        for g in (alice, bob):
            g.wait(ENTERED, 60, count=2)
        for g in (alice, bob):
            g.close()
    finally:
        for g in games:
            g.kill()


STARTS = 10


def late_datagrams(root, env, port, own_namespace):
    """Ten match starts with Bob's datagrams 600 ms behind his stream messages; Bob
    launches last, so he enters each match first and his craft's attach reaches Alice
    before his ready status does, often while she is still in the front end."""
    env = dict(env, TETHERIX_NET_TRACE="1")
    bob_env = dict(env, TETHERIX_NET_IMPAIR="udpdelay=600")
    games = []
    try:
        games = list(join_pair(root, env, port, own_namespace, bob_env=bob_env))
        alice, bob = games
        bob.wait(r"^Network impairment: datagrams delayed 600 ms more$", 10)
        early = 0
        for n in range(1, STARTS + 1):
            a_mark = launch(alice)
            wait_roster(bob, "Alice", "Ready")
            b_mark = launch(bob)
            for g, mark in ((alice, a_mark), (bob, b_mark)):
                if not launched(g, mark):
                    fail("%s: the launch of start %d was cancelled:\n%s"
                         % (g.name, n, g.log()[-3000:]))
            world_applied(alice, bob, n)
            # Where Bob's craft reached Alice: in her front end, or in her match.
            a_log = alice.log()[a_mark:]
            attach = a_log.find('GamePlay::RemotePlayerJoin - NetworkPlayer "Bob"')
            started = re.search(START, a_log, re.M)
            in_front_end = 0 <= attach < started.start()
            early += in_front_end
            print("start %d: Bob's craft reached Alice in her %s"
                  % (n, "front end" if in_front_end else "match"))
            end_from_pause_menu(alice, n)
            for g in games:
                g.wait(ENTERED, 60, count=n + 1)
            wait_roster(alice, "Bob", "Idle")
            wait_roster(bob, "Alice", "Idle")
        print("Bob applied the world in %d starts of %d; his craft reached Alice's front "
              "end in %d of them" % (STARTS, STARTS, early))
        for g in games:
            g.close()
    finally:
        for g in games:
            g.kill()


def run(root, env, port, own_namespace, impaired):
    # In real time: at a fixed step each game's clock runs at its own frame rate, the
    # clocks part faster than the session's time replies follow, and the crafts'
    # states arrive from what looks like the future.
    env = dict(env, TETHERIX_NET_TRACE="1")
    if impaired:
        env["TETHERIX_NET_IMPAIR"] = "loss=0.05,delay=50,jitter=10,seed=7"
    games = []
    try:
        games = list(start_pair(root, env, port, own_namespace))
        alice, bob = games
        a_start = alice.wait(START, 30)[0]
        b_start = bob.wait(START, 30)[0]
        print("Alice: %s\nBob:   %s" % (a_start, b_start))
        if a_start != b_start:
            fail("the two machines started different matches")
        world_applied(alice, bob, timeout=30)
        # Each shows the other's craft under the id its owner gave it.
        for me, other in ((alice, bob), (bob, alice)):
            name = other.name
            own = other.wait(r'^Network: object "%s" \(type 0\) id (\d+)$' % name, 30)[-1]
            me.wait(r'^GamePlay::RemotePlayerJoin - NetworkPlayer "%s" of system [0-9A-F]{8}$'
                    % name, 30)
            seen = me.wait(r'^Network: proxy "%s" \(type 0\) id (\d+) of system' % name, 30)
            print("%s's craft: id %s; %s's proxies of it: %s" % (name, own, me.name, seen))
            if own not in seen:
                fail("%s shows no network player for %s's craft %s" % (me.name, name, own))
        # Three minutes of match; the host's clock ends it.
        alice.wait(r"^NetTrace MatchEnd .*$", 400)
        bob.wait(r"^NetTrace MatchEnd .*$", 60)
        for g in games:
            g.wait(ENTERED, 60, count=2)
        time.sleep(1)
        a_log, b_log = alice.log(), bob.log()
        titles = [re.findall(r"^(Time expired|All opponents destroyed|The host has ended the game)$",
                             log, re.M) for log in (a_log, b_log)]
        print("the titles: Alice %s, Bob %s" % tuple(titles))
        if titles[0] != ["Time expired"]:
            fail("the match did not end on Alice's by time")
        a_end = re.findall(r"^NetTrace MatchEnd .*$", a_log, re.M)
        b_end = re.findall(r"^NetTrace MatchEnd .*$", b_log, re.M)
        print("%s\n%s" % (a_end, b_end))
        # After the match: the exit picture, then the front end with the results.
        a_after = between(a_log, START, ENTERED)
        b_after = between(b_log, START, ENTERED)
        for name, after in (("Alice", a_after), ("Bob", b_after)):
            road = [l for l in after if re.match(r"^(DEATH|NetTrace MatchEnd|Exit picture|Front end)", l)]
            print("%s's road: %s" % (name, road))
            if [r.split()[0] for r in road] != ["DEATH,", "NetTrace", "Exit", "Front"]:
                fail("%s did not go from the match to the exit picture and the front end" % name)
            refused = [l for l in after if "refused" in l]
            if refused:
                fail("%s refused %d messages, the first: %s" % (name, len(refused), refused[0]))
        a_rows = [l for l in a_after if l.startswith("Lobby:")]
        b_rows = [l for l in b_after if l.startswith("Lobby:")]
        print("Alice's results: %s\nBob's results:   %s" % (a_rows, b_rows))
        if not a_rows or a_rows != b_rows:
            fail("the results differ")
        if impaired and a_end != b_end:
            fail("the live pods differ at the end")
        for g in games:
            g.close()
        if impaired:
            for g in games:
                tally = re.findall(r"^Network impairment: .*the largest (\d+) bytes", g.log(), re.M)
                print("%s: %s" % (g.name, tally))
                if not tally or int(tally[-1]) > 1024:
                    fail("%s sent a datagram over 1024 bytes" % g.name)
    finally:
        for g in games:
            g.kill()


# Four computer crafts on Alice's machine fight each other and the two idle crafts.
FIGHT = [l.replace("Deathmatch/Opponents:short=0", "Deathmatch/Opponents:short=4")
         for l in DEATHMATCH]


ROUNDS = 4


def fight(root, env, port, own_namespace, impaired):
    """Four computer crafts on Alice's machine fight: crafts die, pods are destroyed,
    split off and respawned. Bob receives those events; the live pods at the end and
    the results agree on both machines. How much happens in a match of three minutes
    depends on the machine's speed, so the pair plays matches in one session until
    every event has come and someone has scored, at most ROUNDS of them."""
    env = dict(env, TETHERIX_NET_TRACE="1")
    if impaired:
        env["TETHERIX_NET_IMPAIR"] = "loss=0.10,delay=150,jitter=50,seed=11"
    games = []
    try:
        games = list(join_pair(root, env, port, own_namespace, FIGHT))
        alice, bob = games
        wanted = {11: "pod destroyed", 12: "pod split off", 13: "pod respawned"}
        seen, scored = set(), False
        for n in range(1, ROUNDS + 1):
            marks = [len(g.log()) for g in games]
            launch(alice)
            launch(bob)
            for g, mark in zip(games, marks):
                if not launched(g, mark):
                    fail("%s: the launch of match %d was cancelled:\n%s"
                         % (g.name, n, g.log()[-3000:]))
            world_applied(alice, bob, n)
            a_end = alice.wait(r"^NetTrace MatchEnd .*$", 400, count=n)[n - 1]
            b_end = bob.wait(r"^NetTrace MatchEnd .*$", 60, count=n)[n - 1]
            for g in games:
                g.wait(ENTERED, 60, count=n + 1)
            time.sleep(1)
            print("match %d:\n%s\n%s" % (n, a_end, b_end))
            if a_end != b_end:
                fail("the live pods differ at the end of match %d" % n)
            # What Bob received in the match (counted as it left): the world's events.
            logs = [g.log()[mark:] for g, mark in zip(games, marks)]
            tally = [l for l in between(logs[1], START, ENTERED)
                     if l.startswith("NetTrace received")]
            print("Bob's match: %s" % tally)
            seen |= set(int(t) for t, c in re.findall(r"(\d+)x(\d+)", "".join(tally))
                        if int(c) > 0)
            rows = [[l for l in between(log, START, ENTERED) if l.startswith("Lobby:")]
                    for log in logs]
            print("Alice's results: %s\nBob's results:   %s" % tuple(rows))
            if not rows[0] or rows[0] != rows[1]:
                fail("the results of match %d differ" % n)
            # The crafts fought: someone scored.
            scored = scored or any(re.search(r": [1-9]\d*$", r) for r in rows[0])
            if scored and seen >= set(wanted):
                break
            wait_roster(alice, "Bob", "Idle")
            wait_roster(bob, "Alice", "Idle")
        for kind, what in wanted.items():
            if kind not in seen:
                fail("no %s (message %d) in %d matches" % (what, kind, ROUNDS))
        if not scored:
            fail("nobody scored in %d matches" % ROUNDS)
        for g in games:
            g.close()
    finally:
        for g in games:
            g.kill()


def main():
    run_part({"clean": lambda *a: run(*a, impaired=False),
              "impaired": lambda *a: run(*a, impaired=True), "host_ends": host_ends,
              "late_datagrams": late_datagrams, "departed": departed,
              "fight": lambda *a: fight(*a, impaired=False),
              "fight_impaired": lambda *a: fight(*a, impaired=True)},
             "netmatch")
    print("networked match test (%s) passed" % sys.argv[2])


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
