#!/usr/bin/env python3
"""How long the headless monitor takes to stop on SIGTERM, quiet and under hostile conditions.

Conditions, each for several runs with SIGTERM at a random moment of the condition:
  quiet      the monitor feeding the display emulator, nothing else going on;
  sigusr1    SIGUSR1 every 10 ms, with a second port that never answers the handshake (each
             rebuild waits its 100 ms for that port's answer);
  wake-flood a program of the same user floods the wake-up channel with connections that send
             nothing and datagrams of garbage, as fast as it can.
Reports the stop time (SIGTERM to the end of the process) as min / median / max, and the value
frames the display received while the condition lasted. Target: every stop within 1 s.

Usage: bench/run-stop-bench.py [BUILD_DIR] [RUNS]    (defaults: build, 10)
"""

import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.path.join(ROOT, sys.argv[1] if len(sys.argv) > 1 else "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
PROGRAM = os.path.join(BUILD, "portable", "tarquelonvist")
LIBRARY = os.path.join(BUILD, "portable", "cpuidsdk.so")
EMULATOR = os.path.join(BUILD, "tools", "display-emulator")


class Emulator:
    def __init__(self, *args):
        self.lines = []
        self.process = subprocess.Popen([EMULATOR, "--idle-exit", "60000", *args],
                                        stdout=subprocess.PIPE, text=True)
        self.path = self.process.stdout.readline().strip()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line)

    def shows(self):
        return sum(1 for line in list(self.lines) if line.startswith("FRAME cmd=show"))

    def stop(self):
        self.process.terminate()
        self.process.wait()


def ended(pid):
    try:
        info = os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
    except ChildProcessError:
        return True
    return info is not None


def repeat(period, step, stop):
    while not stop.is_set():
        step()
        stop.wait(period)


def run_once(work, condition):
    display = Emulator()
    silent = Emulator("--no-answer")
    env = {"PATH": "/usr/bin:/bin", "HOME": work + "/home",
           "XDG_CONFIG_HOME": work + "/home/.config", "XDG_RUNTIME_DIR": work + "/run",
           "XDG_SESSION_ID": "bench"}
    args = [work + "/app/tarquelonvist", "--headless", "--port", display.path]
    if condition == "sigusr1":
        args += ["--port", silent.path]
    monitor = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 8
    while display.shows() == 0 and time.monotonic() < deadline:
        time.sleep(0.02)

    stop = threading.Event()
    held = []
    if condition == "sigusr1":
        step = lambda: os.kill(monitor.pid, signal.SIGUSR1)
        period = 0.010
    elif condition == "wake-flood":
        channel = work + "/run/tarquelonvist.bench.sock"

        def step():
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect(channel)
                held.append(s)
            except OSError:
                s.close()
            while len(held) > 200:
                held.pop(0).close()
            d = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
            try:
                d.sendto(b"\x01garbage", socket.MSG_DONTWAIT, channel)
            except OSError:
                pass
            d.close()
        period = 0.001
    else:
        step = lambda: None
        period = 0.1
    shows_before = display.shows()
    hostile = threading.Thread(target=repeat, args=(period, step, stop))
    hostile.start()
    lasted = random.uniform(2.0, 4.0)
    time.sleep(lasted)

    signalled = time.monotonic()
    monitor.send_signal(signal.SIGTERM)
    while not ended(monitor.pid) and time.monotonic() - signalled < 30:
        time.sleep(0.001)
    took = time.monotonic() - signalled
    shows = display.shows() - shows_before
    stop.set()
    hostile.join()
    for s in held:
        s.close()
    status = monitor.wait()
    display.stop()
    silent.stop()
    return took, status, shows, lasted


def main():
    for path in (PROGRAM, EMULATOR):
        if not os.access(path, os.X_OK):
            sys.exit(f"build first: {path} is missing")
    work = tempfile.mkdtemp(prefix="tqv-stop-bench-")
    try:
        os.makedirs(work + "/app")
        os.makedirs(work + "/home")
        os.makedirs(work + "/run", mode=0o700)
        shutil.copy(PROGRAM, work + "/app/")
        if os.path.exists(LIBRARY):
            shutil.copy(LIBRARY, work + "/app/")
        # The fastest pace, so that the display gets a value frame every cycle.
        with open(work + "/app/Setting.ini", "w") as settings:
            settings.write("[VELKRAN SETTINGS]\nTEMPERATURE=1\nATUO START=0\nTFT_CTEMP=1\n"
                           "TFT_CFREQ=1\nTFT_OPEN=1\nTFT_SPEED=2\nTFT_ANIMATION=0\n")
        print(f"{'condition':<12}{'runs':>5}{'min s':>9}{'median s':>10}{'max s':>9}"
              f"{'frames/s':>10}  exits")
        for condition in ("quiet", "sigusr1", "wake-flood"):
            results = [run_once(work, condition) for _ in range(RUNS)]
            times = [r[0] for r in results]
            rate = sum(r[2] for r in results) / sum(r[3] for r in results)
            exits = sorted({r[1] for r in results})
            print(f"{condition:<12}{RUNS:>5}{min(times):>9.3f}{statistics.median(times):>10.3f}"
                  f"{max(times):>9.3f}{rate:>10.2f}  {exits}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
