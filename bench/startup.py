#!/usr/bin/env python3
"""Start-up time of kalvento next to a bare frameless Qt window with a tray icon.

    bench/startup.py [--runs 15] [--display :93] [--compare NAME=EXECUTABLE ...]

Starts its own Xvfb and trayer (as serial_terminals.sh does), then alternates the two
programs and times each from exec to the MapNotify of its first top-level window (no polling).
Prints median, min and max per program. --compare adds another build of kalvento (an earlier
commit's, say), started the same way in the same rounds, so that two builds compare within one
run rather than across runs of a machine whose speed drifts.
"""
import os
import statistics
import subprocess
import time

import bench_session
from x_map_watcher import MapWatcher


def time_start(display, argv, cwd):
    watcher = MapWatcher(display)
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = watcher.wait(proc.pid, 10.0)
    rss = None
    time.sleep(1.0)
    with open("/proc/%d/status" % proc.pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
    proc.terminate()
    proc.wait()
    watcher.close()
    return (mapped - t0) / 1e6 if mapped else None, rss


def main():
    a = bench_session.arguments(runs=15, display=":93")

    with bench_session.display_with_tray(a.display), bench_session.work_folder("kstartup.") as work:
        programs = bench_session.programs(work, a, "bare window + tray")
        times = {name: [] for name in programs}
        memory = {name: [] for name in programs}
        for _ in range(a.runs):
            for name, argv in programs.items():
                ms, rss = time_start(a.display, argv, work)
                if ms is not None:
                    times[name].append(ms)
                    memory[name].append(rss)
                time.sleep(0.2)
        bare = statistics.median(times["bare window + tray"])
        for name in programs:
            t = times[name]
            print("%-20s ready %6.1f ms median (%.1f-%.1f, n=%d)   VmRSS %.1f MiB   %.2fx" % (
                name, statistics.median(t), min(t), max(t), len(t), statistics.median(memory[name]),
                statistics.median(t) / bare))


if __name__ == "__main__":
    main()
