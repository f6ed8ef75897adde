#!/usr/bin/env python3
"""Start-up to the first front-end frame of the real game on OpenGL under the
X display: the time from the log's first line to the front end's entry,
watched from outside (the log polled every 2 ms), in three runs in an
installed folder of their own; prints each and the median (target 3 s at
most), and beside it the time from the process's start (which includes the
system description's processor measurement before the log's first line).
The game quits by itself a few frames later.

usage: startup_time.py TETHERIX   (TETHERIX_E2E_SEED names the installer script)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENTERED = "\nFront end entered"


def one_run(game, folder):
    env = dict(os.environ, TETHERIX_TEST="1", TETHERIX_QUIT_AFTER="30", SDL_AUDIODRIVER="none",
               TETHERIX_REGISTRY=os.path.join(folder, "registry.reg"))
    env.pop("TETHERIX_START", None)
    log = os.path.join(folder, "TetherixLog.txt")
    if os.path.exists(log):
        os.remove(log)
    started = time.monotonic()
    proc = subprocess.Popen([game], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    first = entered = None
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and entered is None:
        now = time.monotonic()
        try:
            with open(log, "rb") as f:
                text = f.read().decode("latin-1")
        except FileNotFoundError:
            text = ""
        if first is None and "\n" in text:
            first = now
        if ENTERED in text:
            entered = now
        if proc.poll() is not None and entered is None:
            break
        time.sleep(0.002)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
    if first is None or entered is None:
        raise SystemExit("the game did not reach the front end (status %s)" % proc.returncode)
    return entered - first, entered - started


def main():
    game = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp()
    try:
        folder = os.path.join(root, "play")
        os.makedirs(folder)
        env = dict(os.environ, TETHERIX_REGISTRY=os.path.join(folder, "registry.reg"))
        subprocess.run(["bash", os.environ["TETHERIX_E2E_SEED"], folder], env=env, check=True)
        runs = [one_run(game, folder) for _ in range(3)]
        for i, (t, whole) in enumerate(runs, 1):
            print("run %d: %.3f s from the log's first line to the front end (%.3f s from the "
                  "process's start)" % (i, t, whole))
        print("Start-up to the first front-end frame: median %.3f s (target 3 s at most); "
              "%.3f s from the process's start"
              % (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs)))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
