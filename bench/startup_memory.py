#!/usr/bin/env python3
"""Resident memory of kalvento next to a bare frameless Qt window with a tray icon, by mapping.

    bench/startup_memory.py [--runs 3] [--display :94] [--build build] [--compare NAME=EXECUTABLE ...]

Starts its own Xvfb and trayer and each program as bench/startup.py does, waits for the map of
its first top-level window and a second more, then sums /proc/<pid>/smaps by what each mapping
holds: the program's own file, each shared library, the heap, the stack and anonymous memory.
Prints Rss in KiB per class (the median of the runs), each program's difference from the bare
window, and VmRSS. Resident memory does not depend on the machine's load.
"""
import collections
import os
import statistics
import subprocess
import time

import bench_session
from x_map_watcher import MapWatcher


def mapping_class(name, executable):
    if not name:
        return "anonymous"
    if name == "[heap]":
        return "heap"
    if name.startswith("["):
        return name  # [stack], [vvar], [vdso]
    if os.path.realpath(name) == os.path.realpath(executable):
        return "own executable"
    base = os.path.basename(name)
    if base.startswith("libQt6"):
        return base.split(".so")[0]
    if ".so" in base:
        return "other library: " + base.split(".so")[0]
    return "other file: " + base


def resident_by_class(pid, executable):
    """Rss of every mapping of pid, in KiB, summed by mapping_class."""
    totals = collections.Counter()
    current = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and not fields[0].endswith(":"):
                current = mapping_class(" ".join(fields[5:]) if len(fields) > 5 else "", executable)
            elif fields[0] == "Rss:":
                totals[current] += int(fields[1])
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                totals["VmRSS"] = int(line.split()[1])
    return totals


def measure(display, argv, cwd):
    watcher = MapWatcher(display)
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not watcher.wait(proc.pid, 10.0):
            return None
        time.sleep(1.0)
        return resident_by_class(proc.pid, argv[0])
    finally:
        proc.terminate()
        proc.wait()
        watcher.close()


def main():
    a = bench_session.arguments(runs=3, display=":94")

    with bench_session.display_with_tray(a.display), bench_session.work_folder("kmemory.") as work:
        programs = bench_session.programs(work, a, "bare")
        samples = {name: [] for name in programs}
        for _ in range(a.runs):
            for name, argv in programs.items():
                totals = measure(a.display, argv, work)
                if totals is not None:
                    samples[name].append(totals)
                time.sleep(0.2)
    median = {name: collections.Counter({cls: statistics.median(s[cls] for s in runs)
                                         for cls in set().union(*runs)})
              for name, runs in samples.items() if runs}
    classes = sorted(set().union(*median.values()) - {"VmRSS"},
                     key=lambda cls: -max(m[cls] for m in median.values()))
    names = list(median)
    print("%-40s" % ("Rss, KiB (median of %d)" % a.runs)
          + "".join("%12s" % n for n in names) + "".join("%12s" % ("+" + n) for n in names[1:]))
    for cls in classes + ["VmRSS"]:
        row = [median[n][cls] for n in names]
        if not any(row):
            continue
        print("%-40s" % cls[:40] + "".join("%12d" % v for v in row)
              + "".join("%+12d" % (v - row[0]) for v in row[1:]))


if __name__ == "__main__":
    main()
