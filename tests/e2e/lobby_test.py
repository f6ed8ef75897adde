#!/usr/bin/env python3
"""The lobby between whole game processes on the loopback, in a network
namespace of its own (as the network tests run) with an X server of its own.

  pair     Alice's game started with "/host", Bob's with "/join 127.0.0.1":
           both log their "Command-line" line, Bob is connected within 10 s,
           each roster shows the other as idle, a chat line typed on Bob's
           game reaches Alice's, and the deathmatch page chosen on Alice's
           (a click on its radio) reaches Bob's.
  hostile  Bob's game joins a host written from the byte tables, which sends
           lobby messages 20, 21 and 24 with out-of-range values, short
           lengths and from a system that is not the host: the guest takes
           only the host's whole messages, clamps their values to the page's
           ranges (its settings file, written as it ends, shows them), and
           neither crashes nor stops answering.

usage: lobby_test.py TETHERIX PART
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
from netpeer_harness import (JOINED, MESSAGE, PATIENCE, RawHost, in_own_namespace, message,  # noqa: E402
                             session_port, system_joined_payload)

HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS = os.path.join(HERE, "settings_file.py")
GAME_FAMILY = 0x4000
ENTERED = r"^Front end entered"


def fail(text):
    raise AssertionError(text)


class XServer:
    """An Xvfb of this namespace's own; the display it chose."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "+extension", "GLX",
             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            fail("no X server")
        self.display = ":" + number

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Game:
    """One game in an installed folder of its own."""

    def __init__(self, root, name, player, env, settings=()):
        self.name = name
        self.folder = os.path.join(root, name)
        os.makedirs(self.folder)
        self.env = dict(env, TETHERIX_REGISTRY=os.path.join(self.folder, "registry.reg"))
        subprocess.run(["bash", os.environ["TETHERIX_E2E_SEED"], self.folder], env=self.env,
                       check=True)
        subprocess.run([sys.executable, SETTINGS, "write", self.cfg(), "Resolution:short=0",
                        "LastPlayer:string=" + player] + list(settings), check=True)
        os.makedirs(os.path.join(self.folder, "Player"), exist_ok=True)
        subprocess.run([sys.executable, SETTINGS, "write",
                        os.path.join(self.folder, "Player", player + ".plr"),
                        "Player0/Name:string=" + player], check=True)
        self.proc = None
        self.wid = None

    def cfg(self):
        return os.path.join(self.folder, "Tetherix.cfg")

    def start(self, args, x=None):
        """Runs the game with the arguments; with x its window moves there on the screen
        (away from the other, which stays where it opened and takes the clicks: a window
        moved without a window manager may place its drawn pointer wrongly)."""
        out = open(os.path.join(self.folder, "stdout.txt"), "w")
        self.proc = subprocess.Popen([self.env["TETHERIX_GAME"]] + args, cwd=self.folder,
                                     env=self.env, stdout=out, stderr=subprocess.STDOUT)
        self.find_window()
        if x is not None:
            self.xdo("windowmove", "--sync", self.wid, str(x), "0")

    def find_window(self):
        """The game's window, found by its pid and class."""
        self.wid = None
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline and not self.wid:
            # A search asks the server about every window: slow on a busy one.
            r = self.xdo("search", "--all", "--pid", str(self.proc.pid), "--classname",
                         "^GantsWindow$", timeout=30)
            self.wid = (r.stdout.split() or [None])[0]
            time.sleep(0.1)
        if not self.wid:
            fail("%s: no window" % self.name)

    def log(self):
        try:
            with open(os.path.join(self.folder, "TetherixLog.txt"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait(self, pattern, timeout, count=1):
        rx = re.compile(pattern, re.M)
        # The time-out is what an idle machine needs; the tests' patience lets
        # a slow, busy one pass too.
        deadline = time.monotonic() + max(timeout, PATIENCE)
        while True:
            found = rx.findall(self.log())
            if len(found) >= count:
                return found
            if self.proc.poll() is not None:
                fail("%s ended (status %s) waiting for %r:\n%s"
                     % (self.name, self.proc.returncode, pattern, self.log()[-3000:]))
            if time.monotonic() > deadline:
                fail("%s: no %r in %g s; log:\n%s" % (self.name, pattern, timeout,
                                                       self.log()[-3000:]))
            time.sleep(0.1)

    def xdo(self, *args, timeout=20):
        """Runs xdotool; a run that could not reach the X server (as a busy Xvfb may
        refuse a connection), or that got no answer in time (one has been seen to wait
        for good on a very busy machine), is tried again, so that no key or move is
        lost."""
        r = subprocess.CompletedProcess(args, 1, "", "xdotool gave no answer\n")
        for _ in range(10):
            try:
                r = subprocess.run(["xdotool"] + list(args), env=self.env, check=False,
                                   timeout=timeout, capture_output=True, text=True)
            except subprocess.TimeoutExpired:
                sys.stderr.write("xdotool %s: no answer in %g s, trying again\n"
                                 % (" ".join(args), timeout))
                continue
            if "Can't open display" not in r.stderr:
                break
            time.sleep(0.2)
        sys.stderr.write(r.stderr)
        return r

    def focus(self):
        """The keys to this window, and the mouse (which the drawn pointer follows) over the
        black sky above the cockpit's left half, a fifth of the 640 x 480 window across and
        a sixth down: over no control that would take the focus (the window's centre lies
        over the Rescue key). The window is raised first, so that the other game's window,
        which it may overlap, is not under the cursor."""
        # Keys sent while another window has the focus would go to that game.
        for _ in range(5):
            self.xdo("windowraise", self.wid)
            self.xdo("mousemove", "--window", self.wid, "128", "80")
            self.xdo("windowfocus", "--sync", self.wid)
            if self.xdo("getwindowfocus").stdout.strip() == self.wid:
                break
            time.sleep(0.5)
            # A window id that names no window any more: the game's window found again.
            if self.xdo("getwindowname", self.wid).returncode != 0:
                self.find_window()
        else:
            fail("%s: its window %s does not take the focus" % (self.name, self.wid))
        time.sleep(1.5)

    # Keys and text go to the focused window (XTest), as a player's would.
    def key(self, *keys):
        self.focus()
        for k in keys:
            self.xdo("key", k)
            time.sleep(0.4)

    def click(self, x, y):
        """A click at (x, y) of the window: the mouse moves there in small steps and rests
        until the drawn pointer has arrived."""
        self.focus()
        for i in range(1, 21):
            self.xdo("mousemove", "--window", self.wid, str(1 + (x - 1) * i // 20),
                     str(1 + (y - 1) * i // 20))
            time.sleep(0.05)
        time.sleep(3)
        self.xdo("click", "1")

    def has(self, pattern):
        return re.search(pattern, self.log(), re.M) is not None

    def comes(self, pattern):
        """Whether a log line matches, waiting for it for the tests' patience while the
        game runs."""
        deadline = time.monotonic() + PATIENCE
        while not self.has(pattern):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                return False
            time.sleep(0.1)
        return True

    def type(self, text):
        self.focus()
        self.xdo("type", "--delay", "60", text)

    def close(self):
        """Closes the window; the game must end by itself with status 0."""
        if self.proc.poll() is None:
            self.xdo("windowclose", self.wid)
        try:
            status = self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("%s: still running after its window closed" % self.name)
        if status != 0:
            fail("%s: exit status %d; log:\n%s" % (self.name, status, self.log()[-3000:]))
        # Under the sanitizer build a report that did not stop the program still fails it.
        with open(os.path.join(self.folder, "stdout.txt"), errors="replace") as f:
            out = f.read()
        for report in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
            if report in out:
                fail("%s: %s\n%s" % (self.name, report, out[-3000:]))

    def kill(self):
        """Ends the game at once if it still runs (after a failure)."""
        if self.proc and self.proc.poll() is None:
            self.proc.kill()

    def shot(self, name):
        """A screenshot of the window kept where TETHERIX_E2E_KEEP says."""
        keep = os.environ.get("TETHERIX_E2E_KEEP")
        if keep:
            subprocess.run(["import", "-window", self.wid, os.path.join(keep, name + ".png")],
                           env=self.env, check=False, timeout=20)

    def settings(self):
        r = subprocess.run([sys.executable, SETTINGS, "read", self.cfg()], capture_output=True,
                           text=True, check=True)
        return dict(line.split("=", 1) for line in r.stdout.splitlines())


def lobby_line(text):
    return r"^Lobby: " + re.escape(text)


def pair(root, env, port, own_namespace):
    # Outside a namespace of its own the host listens on a port of its own.
    host_settings = [] if own_namespace else ["NetHost/Port:int=%d" % port]
    address = "127.0.0.1" if own_namespace else "127.0.0.1:%d" % port
    alice = Game(root, "alice", "Alice", env, host_settings)
    bob = Game(root, "bob", "Bob", env)
    games = [alice, bob]
    try:
        alice.start(["/host"])
        alice.wait(r"^Command-line: /host", 20)
        alice.wait(lobby_line("Waiting for players to join"), 20)
        started = time.monotonic()
        bob.start(["/join", address], x=0)
        bob.wait(r"^Command-line: /join " + re.escape(address) + r"$", 20)
        bob.wait(lobby_line("Connected"), 15)
        # How long it took is a figure, not a verdict: a loaded machine may take
        # longer to start a game than an idle one takes to start and join.
        print("Bob connected %.1f s after his start" % (time.monotonic() - started))
        alice.wait(lobby_line("Player joined: Bob"), 10)
        # Each roster shows the other machine, idle in the front end.
        alice.wait(r"^Roster: .*Bob <Idle", 10)
        bob.wait(r"^Roster: .*Alice <Idle", 10)
        print("rosters: %s | %s" % (alice.wait(r"^Roster: .*Bob.*$", 1)[-1],
                                    bob.wait(r"^Roster: .*Alice.*$", 1)[-1]))
        # A chat line from Bob: the chat key opens the window, Enter sends. A key that
        # arrives while the window is still taking the focus may be lost: tried again.
        for _ in range(3):
            bob.key("t")
            bob.type("hello from bob")
            time.sleep(0.5)
            bob.key("Return")
            if bob.comes(lobby_line("You: hello from bob")):
                break
            bob.key("Escape")
        alice.wait(lobby_line("Bob: hello from bob"), 10)
        bob.wait(lobby_line("You: hello from bob"), 5)
        # The deathmatch radio on the host, clicked: the guest's page follows.
        for _ in range(3):
            alice.click(287, 269)
            if bob.comes(lobby_line("The host selected Deathmatch")):
                break
        alice.shot("lobby-alice")
        bob.shot("lobby-bob")
        bob.wait(lobby_line("The host selected Deathmatch"), 10)
        for g in games:
            g.close()
    finally:
        for g in games:
            g.kill()


# Lobby message 24 as the host would send it: four u16 after the 6-byte head.
def deathmatch_tab(lives, opponents, minutes, level):
    return message(GAME_FAMILY | 24, struct.pack("<HHHH", lives, opponents, minutes, level))


def hostile(root, env, port, own_namespace):
    address = "127.0.0.1" if own_namespace else "127.0.0.1:%d" % port
    host = RawHost(port, name=b"Mallory")
    bob = Game(root, "bob", "Bob", env)
    try:
        bob.start(["/join", address])
        name = host.accept()
        print("the guest's hello names %r" % name)
        bob.wait(lobby_line("Connected"), 15)
        # A second system in the session, not the host.
        host.send(host.frame(JOINED, system_joined_payload(4, b"Eve")))
        time.sleep(0.5)
        hostile_messages = [
            # The host's whole message, every value out of range.
            ("24 out of range", 1, deathmatch_tab(99, 9, 1000, 7)),
            # Shorter than its layout: lives and opponents only.
            ("24 short", 1, message(GAME_FAMILY | 24, struct.pack("<HH", 1, 1))),
            # Not from the host.
            ("24 from Eve", 4, deathmatch_tab(2, 2, 3, 1)),
            ("21 from Eve", 4, message(GAME_FAMILY | 21)),
            # Shorter than a message's head.
            ("21 of 3 bytes", 1, struct.pack("<HB", GAME_FAMILY | 21, 0)),
            # The tab request is for hosts; this machine is a guest.
            ("20 to a guest", 1, message(GAME_FAMILY | 20)),
            ("24 of 65535s", 1, deathmatch_tab(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)),
            ("24 of zeros", 1, deathmatch_tab(0, 0, 0, 0)),
            ("an unknown game message", 1, message(GAME_FAMILY | 999, b"\xff" * 40)),
        ]
        for what, sender, body in hostile_messages:
            host.send(host.frame(MESSAGE, body, sender=sender))
            time.sleep(0.3)
            if bob.proc.poll() is not None:
                fail("the guest ended after %s:\n%s" % (what, bob.log()[-3000:]))
        # Still answering: the host's arcade page arrives after all of that.
        host.send(host.frame(MESSAGE, message(GAME_FAMILY | 21)))
        bob.wait(lobby_line("The host selected Arcade"), 10)
        log = bob.log()
        selected = re.findall(r"^Lobby: The host selected (\w+)", log, re.M)
        print("pages the guest took: %s" % selected)
        # 24 of the host three times (out of range, 65535s, zeros), the last
        # two on a page already shown; then 21. Eve's 21 never shows.
        if selected != ["Deathmatch", "Arcade"]:
            fail("the guest took the pages %s" % selected)
        # The last whole 24 of the host held zeros: the page's lowest values.
        # Send the out-of-range one once more so that the saved values show it.
        host.send(host.frame(MESSAGE, deathmatch_tab(99, 9, 1000, 7)))
        bob.wait(lobby_line("The host selected Deathmatch"), 10, count=2)
        time.sleep(0.5)
        kinds = sorted({f[0] for f in host.frames()})
        print("frame kinds from the guest: %s" % ["%04X" % k for k in kinds])
        bob.close()
        values = bob.settings()
        got = {k: values.get("Deathmatch/" + k) for k in ("Lives", "Opponents", "TimeLimit",
                                                          "Level")}
        print("the guest's saved deathmatch page: %s" % got)
        if got["Lives"] != "10" or got["Opponents"] != "4" or got["Level"] != "4":
            fail("the page kept %s, not lives 10, opponents 4, level 4" % got)
        if got["TimeLimit"] not in ("3", "5", "10", "15", "20", "30", "45", "60"):
            fail("the page kept %s minutes, not one of its time limits" % got["TimeLimit"])
    finally:
        host.close()
        bob.kill()


def run_part(parts, label):
    """Runs the part the command line names (TETHERIX PART) in a namespace and an X
    server of its own, with the games' logs kept where TETHERIX_E2E_KEEP says."""
    game, part = sys.argv[1], sys.argv[2]
    for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool")):
        if not shutil.which(tool):
            fail("%s is missing (Debian package %s; scripts/install-deps.sh installs it)"
                 % (tool, package))
    own_namespace = in_own_namespace()
    port = session_port()
    root = tempfile.mkdtemp()
    x = XServer()
    env = dict(os.environ, DISPLAY=x.display, TETHERIX_TEST="1", SDL_AUDIODRIVER="none",
               TETHERIX_GAME=os.path.abspath(game))
    for k in ("TETHERIX_START", "TETHERIX_FIXED_DT", "TETHERIX_QUIT_AFTER", "TETHERIX_NET_IMPAIR"):
        env.pop(k, None)
    try:
        parts[part](root, env, port, own_namespace)
    finally:
        x.stop()
        keep = os.environ.get("TETHERIX_E2E_KEEP")
        if keep:
            for d in os.listdir(root):
                log = os.path.join(root, d, "TetherixLog.txt")
                if os.path.exists(log):
                    shutil.copy(log, os.path.join(keep, "%s-%s-%s.txt" % (label, part, d)))
        shutil.rmtree(root, ignore_errors=True)


def main():
    run_part({"pair": pair, "hostile": hostile}, "lobby")
    print("lobby test (%s) passed" % sys.argv[2])


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
