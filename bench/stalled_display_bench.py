#!/usr/bin/env python3
"""The headless monitor with serial displays that stopped reading: each display emulator is
stopped (SIGSTOP) and its pseudo-terminal's buffer filled, so every frame write waits out its
bound (100 ms per byte plus 500 ms). Reports the cycle length meanwhile (from the frame trace,
one frame per cycle at the fastest pace) and how long SIGTERM takes when it arrives 300 ms into
such a write.

Usage: bench/run-stalled-display-bench.sh [BUILD_DIR] [PORTS ...]   (defaults: build, 1 3)
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SETTINGS = ("[VELKRAN SETTINGS]\nTEMPERATURE=1\nATUO START=0\nTFT_CTEMP=1\nTFT_CFREQ=1\n"
            "TFT_CTRPM=1\nTFT_CPOWER=1\nTFT_CLOAD=1\nTFT_GTEMP=1\nTFT_GFREQ=1\nTFT_GTRPM=1\n"
            "TFT_GPOWER=1\nTFT_GLOAD=1\nTFT_OPEN=1\nTFT_SPEED=2\nTFT_ANIMATION=0\nTFT_TURN=0\n")
RUNS = 3
WATCH_SECONDS = 12.0


def fill(fd):
    """Writes filler until the line takes nothing for 100 ms."""
    idle = 0
    while idle < 5:
        took = 0
        for size in (4096, 256, 16, 1):
            while True:
                try:
                    took += os.write(fd, b"\0" * size)
                except BlockingIOError:
                    break
        idle = idle + 1 if took == 0 else 0
        time.sleep(0.02)


class Monitor:
    def __init__(self, build, work, ports):
        app = os.path.join(work, "app")
        os.makedirs(app)
        for d in ("home", "run", "sys/class/tty"):
            os.makedirs(os.path.join(work, d))
        os.chmod(os.path.join(work, "run"), 0o700)
        shutil.copy(os.path.join(build, "portable/tarquelonvist"), app)
        shutil.copy(os.path.join(build, "portable/cpuidsdk.so"), app)
        with open(os.path.join(app, "Setting.ini"), "w") as f:
            f.write(SETTINGS)
        args = [os.path.join(app, "tarquelonvist"), "--headless", "--trace-frames"]
        for p in ports:
            args += ["--port", p]
        env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(work, "home"),
               "XDG_RUNTIME_DIR": os.path.join(work, "run"),
               "TQV_SYSFS_ROOT": os.path.join(work, "sys")}
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.traces = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stderr:
            if line.startswith(b"c5 "):
                with self.lock:
                    self.traces.append(time.monotonic())

    def trace_count(self):
        with self.lock:
            return len(self.traces)


def run_once(build, count, watch):
    work = tempfile.mkdtemp(prefix="tqv-stall-bench-")
    emulators, lines = [], []
    try:
        for _ in range(count):
            e = subprocess.Popen([os.path.join(build, "tools/display-emulator"), "--idle-exit",
                                  "120000"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            path = e.stdout.readline().decode().strip()
            threading.Thread(target=lambda s=e.stdout: [None for _ in s], daemon=True).start()
            emulators.append((e, path))
            # Opened before the monitor's exclusive open.
            lines.append(os.open(path, os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK))
        monitor = Monitor(build, work, [p for _, p in emulators])
        deadline = time.monotonic() + 10
        while monitor.trace_count() < 4 and time.monotonic() < deadline:
            time.sleep(0.05)
        normal = monitor.traces[-3:]
        for e, _ in emulators:
            os.kill(e.pid, signal.SIGSTOP)
        for fd in lines:
            fill(fd)
        stalled_from = time.monotonic()
        if watch:
            time.sleep(WATCH_SECONDS)
        with monitor.lock:
            stalled = [t for t in monitor.traces if t >= stalled_from]
        # SIGTERM 300 ms after a frame began: without watching first, this is the first frame
        # after the stall, whose write waits.
        n = monitor.trace_count()
        deadline = time.monotonic() + 10
        while monitor.trace_count() == n and time.monotonic() < deadline:
            time.sleep(0.005)
        time.sleep(0.3)
        t0 = time.monotonic()
        monitor.process.send_signal(signal.SIGTERM)
        try:
            monitor.process.wait(timeout=15)
            stop = time.monotonic() - t0
        except subprocess.TimeoutExpired:
            monitor.process.kill()
            stop = float("inf")
        gaps = [b - a for a, b in zip(stalled, stalled[1:])]
        normal_gaps = [b - a for a, b in zip(normal, normal[1:])]
        return stop, gaps, normal_gaps
    finally:
        for e, _ in emulators:
            os.kill(e.pid, signal.SIGCONT)
            e.kill()
            e.wait()
        for fd in lines:
            os.close(fd)
        shutil.rmtree(work, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    counts = [int(a) for a in sys.argv[2:]] or [1, 3]
    for count in counts:
        stops, gaps, normal = [], [], []
        for _ in range(RUNS):
            s, g, n = run_once(build, count, watch=False)
            stops.append(s)
            normal += n
            gaps.append(run_once(build, count, watch=True)[1])
        print(f"{count} stalled port(s), {RUNS} runs, {build}:")
        print(f"  cycle before the stall:   {statistics.mean(normal):.2f} s")
        for i, g in enumerate(gaps):
            text = " ".join(f"{x:.1f}" for x in g)
            print(f"  cycles during {WATCH_SECONDS:.0f} s of stall, run {i + 1} (s): {text}")
        print("  SIGTERM to exit, 300 ms into the first stalled write: " +
              ", ".join(f"{s:.3f} s" for s in stops))


if __name__ == "__main__":
    main()
