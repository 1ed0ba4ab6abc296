"""What bench/startup.py and bench/startup_memory.py share: a private Xvfb with trayer's
notification area, and builds of kalvento placed each in a folder of its own with the settings
file beside it."""
import argparse
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETTINGS = "[Devices]\nCOM1=/dev/null\n[Port]\nCOM=1\n[Form]\nLeft=60\nTop=60\n"


@contextlib.contextmanager
def display_with_tray(display):
    """Xvfb on display with trayer on it, ended on leaving."""
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    trayer = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                               "--width", "120", "--height", "24"], env=dict(os.environ, DISPLAY=display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    try:
        yield
    finally:
        trayer.terminate()
        xvfb.terminate()


@contextlib.contextmanager
def work_folder(prefix):
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        yield work
    finally:
        shutil.rmtree(work, ignore_errors=True)


def place(work, name, executable):
    """A copy of executable as work/name/kalvento with its settings file; its argv."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    shutil.copy2(executable, os.path.join(folder, "kalvento"))
    with open(os.path.join(folder, "kalvento.ini"), "w") as f:
        f.write(SETTINGS)
    return [os.path.join(folder, "kalvento")]


def arguments(runs, display):
    """The command line both scripts take: --runs, --display, --build and --compare."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=runs)
    ap.add_argument("--display", default=display)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), type=os.path.abspath)
    ap.add_argument("--compare", action="append", default=[], metavar="NAME=EXECUTABLE")
    return ap.parse_args()


def programs(work, a, bare_name):
    """The bare window (as bare_name), this build's kalvento and each build to compare, placed in
    work: name -> argv."""
    placed = {bare_name: [os.path.join(a.build, "bench", "bench_bare_window")],
              "kalvento": place(work, "kalvento", os.path.join(a.build, "kalvento"))}
    for comparison in a.compare:
        name, _, executable = comparison.partition("=")
        placed[name] = place(work, name, executable)
    return placed
