#!/usr/bin/env python3
"""Kalvento side by side with other serial terminals, under the same conditions.

    bench/serial_terminals.sh [--quick] [--peers cat,picocom,cutecom,gtkterm,kalvento] [--out DIR]

Run through serial_terminals.sh, which starts the display (Xvfb with trayer) and builds the
modem-lines shim; see README.md for what each figure means. Every peer gets a fresh socat pty pair
("rawer" at both ends): the harness holds the device end, the peer opens the other as its serial
port. Trials run one after another, never two peers at once.
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from x_input import Pointer  # noqa: E402
from x_map_watcher import MapWatcher  # noqa: E402

TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")
PAYLOAD = b"abcdefghijklmnopqrstuvwxyz01234"  # after "<tag><7 digits> ": 40 characters, then CR LF


# ------------------------------------------------------------------------------------------------
# What /proc says of a process

def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def status_of(path):
    text = read_text(path) or ""
    return {key: value.strip() for key, _, value in (line.partition(":") for line in text.splitlines())}


def clock_ticks(pid):
    """utime + stime of the whole process, in clock ticks."""
    text = read_text("/proc/%d/stat" % pid)
    if text is None:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def threads_of(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return None


def cpu_ns(pid):
    """Nanoseconds on a processor, summed over the live threads (schedstat's first field)."""
    threads = threads_of(pid)
    if threads is None:
        return None
    total = 0
    for thread in threads:
        text = read_text("/proc/%d/task/%s/schedstat" % (pid, thread))
        if text:
            total += int(text.split()[0])
    return total


def context_switches(pid):
    """(voluntary, involuntary), summed over the live threads."""
    threads = threads_of(pid)
    if threads is None:
        return None
    voluntary = involuntary = 0
    for thread in threads:
        status = status_of("/proc/%d/task/%s/status" % (pid, thread))
        voluntary += int(status.get("voluntary_ctxt_switches", 0))
        involuntary += int(status.get("nonvoluntary_ctxt_switches", 0))
    return voluntary, involuntary


def kib(value):
    return int(value.split()[0]) if value else None


def holds_open(pid, path):
    target = os.path.realpath(path)
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return False
    for descriptor in descriptors:
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, descriptor)) == target:
                return True
        except OSError:
            pass
    return False


def chunks(fd):
    """What comes from fd, a read at a time, until its end (or its close, or its hang-up)."""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        yield chunk


def poll(condition, seconds, interval=0.005):
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def end_process(process, grace=2.0):
    """Ends a process this harness started, and the process group it leads."""
    if process is None or process.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        try:
            os.killpg(process.pid, sig)
        except OSError:
            pass
        try:
            process.wait(wait)
            return
        except subprocess.TimeoutExpired:
            pass


# ------------------------------------------------------------------------------------------------
# The device: one end of a socat pty pair

class Device:
    """The device end of a fresh `socat pty,rawer pty,rawer` pair; .port is the peer's end. A
    reader thread stamps every read with CLOCK_MONOTONIC."""

    def __init__(self, folder):
        ends = [os.path.join(folder, name) for name in ("device", "port")]
        self.relay = subprocess.Popen(["socat"] + ["pty,rawer,link=%s" % end for end in ends],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        if not poll(lambda: all(os.path.exists(end) for end in ends), 5):
            raise RuntimeError("socat made no pty pair")
        self.port = os.path.realpath(ends[1])
        self.fd = os.open(os.path.realpath(ends[0]), os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        self.received = bytearray()
        self.arrivals = []  # (time in ns, bytes received up to then)
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for chunk in chunks(self.fd):
            now = time.monotonic_ns()
            with self.changed:
                self.received += chunk
                self.arrivals.append((now, len(self.received)))
                self.changed.notify_all()

    def wait_for(self, total, seconds):
        """The time the byte count reached total, or None after seconds."""
        with self.changed:
            if not self.changed.wait_for(lambda: len(self.received) >= total, seconds):
                return None
            return next(t for t, count in self.arrivals if count >= total)

    def first_after(self, count):
        with self.changed:
            return next((t for t, seen in self.arrivals if seen > count), None)

    def close(self):
        try:
            os.close(self.fd)
        except OSError:
            pass
        end_process(self.relay)


# ------------------------------------------------------------------------------------------------
# The peers. Each works its program the way its user does.

class Peer:
    label = "?"
    window = True      # ready when its first top-level window maps; otherwise see ready()
    uses_shim = False

    def __init__(self, bench, folder, device):
        self.bench, self.folder, self.device = bench, folder, device
        self.process = None
        self.window_id = None
        self.notes = []

    @classmethod
    def missing(cls):
        return None

    def environment(self):
        environment = dict(os.environ, HOME=self.folder, XDG_CONFIG_HOME=os.path.join(self.folder, ".config"),
                           XDG_RUNTIME_DIR=os.path.join(self.folder, "runtime"), DISPLAY=self.bench.display)
        os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        environment.pop("QT_QPA_PLATFORM", None)
        environment.pop("SESSION_MANAGER", None)
        if self.uses_shim:
            environment["LD_PRELOAD"] = self.bench.shim
        return environment

    def run(self, argv, stdin=subprocess.DEVNULL, stdout=None):
        if stdout is None:
            stdout = open(os.path.join(self.folder, "output.log"), "wb")
        self.exec_ns = time.monotonic_ns()
        self.process = subprocess.Popen(argv, env=self.environment(), cwd=self.folder, start_new_session=True,
                                        stdin=stdin, stdout=stdout, stderr=subprocess.STDOUT)
        self.pid = self.process.pid

    def port_open(self):
        return holds_open(self.pid, self.device.port)

    def open_port(self):
        return poll(self.port_open, 10)

    def start_log(self):
        pass

    def log_file(self):
        return None

    def logged(self):
        path = self.log_file()
        if path is None:
            return None
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def shown(self):
        return None

    def prepare_send(self):
        pass

    def stop(self):
        end_process(self.process)

    # The display, through xdotool and xclip
    def xdotool(self, *arguments):
        return subprocess.run(["xdotool"] + [str(a) for a in arguments], capture_output=True, text=True,
                              env=dict(os.environ, DISPLAY=self.bench.display)).stdout

    def geometry(self, window=None):
        shell = dict(line.split("=", 1) for line in
                     self.xdotool("getwindowgeometry", "--shell", window or self.window_id).split() if "=" in line)
        return tuple(int(shell.get(key, 0)) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def windows(self):
        return [int(w) for w in self.xdotool("search", "--onlyvisible", "--pid", self.pid).split()]

    def main_window(self):
        """The largest of the peer's visible windows (not a tray icon, say)."""
        sizes = {window: self.geometry(window) for window in self.windows()}
        return max(sizes, key=lambda w: sizes[w][2] * sizes[w][3], default=None)

    def focus(self, window=None):
        self.xdotool("windowactivate", "--sync", window or self.window_id)
        self.xdotool("windowfocus", "--sync", window or self.window_id)

    def select_all_and_copy(self, x, y):
        self.bench.pointer.move(x, y)
        self.bench.pointer.click()
        time.sleep(0.3)
        self.xdotool("key", "--clearmodifiers", "ctrl+a")
        time.sleep(0.5)
        self.xdotool("key", "--clearmodifiers", "ctrl+c")
        time.sleep(1.0)
        try:
            return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=60,
                                  env=dict(os.environ, DISPLAY=self.bench.display)).stdout
        except subprocess.TimeoutExpired:
            return None


class Cat(Peer):
    """The floor without a program: cat reading the port into a file."""
    label = "cat (floor)"
    window = False
    ready_event = "port descriptor in /proc"

    def start(self):
        self.capture = os.path.join(self.folder, "cat.out")
        self.run(["cat", self.device.port], stdout=open(self.capture, "wb"))

    def ready(self, seconds):
        return poll(lambda: time.monotonic_ns() if self.port_open() else None, seconds, 0.001)

    def log_file(self):
        return self.capture

    def send(self):
        # No program acts: the harness writes into the port, the cost of the path alone.
        if not hasattr(self, "writer"):
            self.writer = os.open(self.device.port, os.O_WRONLY | os.O_NOCTTY)
        t0 = time.monotonic_ns()
        os.write(self.writer, b"x")
        return t0, b"x"

    def stop(self):
        if hasattr(self, "writer"):
            os.close(self.writer)
        super().stop()


class Picocom(Peer):
    """The floor without a window: picocom on a terminal of the harness, logging to a file."""
    label = "picocom"
    window = False
    ready_event = "\"Terminal ready\" printed"

    @classmethod
    def missing(cls):
        return None if shutil.which("picocom") else "picocom is not installed"

    def start(self):
        self.capture = os.path.join(self.folder, "picocom.log")
        self.terminal, slave = os.openpty()
        self.printed = bytearray()
        self.ready_ns = None
        self.run(["picocom", "-b", "115200", "--logfile", self.capture, self.device.port],
                 stdin=slave, stdout=slave)
        os.close(slave)
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        # picocom prints everything it receives on its terminal too: read it all.
        for chunk in chunks(self.terminal):
            if self.ready_ns is None:
                self.printed += chunk
                if b"Terminal ready" in self.printed:
                    self.ready_ns = time.monotonic_ns()

    def ready(self, seconds):
        poll(lambda: self.ready_ns, seconds)
        return self.ready_ns

    def log_file(self):
        return self.capture

    def send(self):
        t0 = time.monotonic_ns()
        os.write(self.terminal, b"x")  # a key typed on picocom's terminal
        return t0, b"x"

    def stop(self):
        super().stop()
        os.close(self.terminal)


class Cutecom(Peer):
    """cutecom (Qt 5). Keeps a pty open only with the shim."""
    label = "cutecom"
    uses_shim = True

    @classmethod
    def missing(cls):
        return None if shutil.which("cutecom") else "cutecom is not installed"

    def start(self):
        folder = os.path.join(self.folder, ".config", "CuteCom")
        os.makedirs(folder, exist_ok=True)
        # What cutecom writes on its first run, with the device named.
        settings = {"BaudRate": "115200", "DataBits": "8", "Device": self.device.port, "FlowControl": "0",
                    "History": "@Invalid()", "MacroFile": "", "OpenMode": "3", "Parity": "0", "StopBits": "1",
                    "TcpLocalPort": "52441", "UdpLocalPort": "46080", "UdpRemoteHost": "", "UdpRemotePort": "26751",
                    "autoReconnect": "true", "name": "Default", "showCtrlCharacters": "false",
                    "showTimestamp": "false"}
        with open(os.path.join(folder, "CuteCom5.conf"), "w") as f:
            f.write("[sessions]\n" + "".join("1\\%s=%s\n" % item for item in settings.items()) + "size=1\n")
        self.capture = os.path.join(self.folder, "cutecom.log")  # its log's default place, in $HOME
        self.run(["cutecom"])

    def open_port(self):
        self.focus()
        time.sleep(0.2)
        self.xdotool("key", "--clearmodifiers", "alt+o")  # the "Open" button's mnemonic
        return poll(self.port_open, 10)

    def start_log(self):
        x, y, _, height = self.geometry()
        self.bench.pointer.move(x + 206, y + height - 44)  # the "Logging to:" check box
        self.bench.pointer.click()
        time.sleep(0.5)
        if not os.path.exists(self.capture):
            self.notes.append("no log file after ticking \"Logging to\"")

    def log_file(self):
        return self.capture

    def shown(self):
        x, y, width, height = self.geometry()
        self.focus()
        return self.select_all_and_copy(x + width // 2, y + int(height * 0.6))  # the output view

    def prepare_send(self):
        x, y, _, _ = self.geometry()
        self.focus()
        self.bench.pointer.move(x + 137, y + 243)  # the "Input:" line
        self.bench.pointer.click()
        time.sleep(0.3)

    def send(self):
        return self.bench.pointer.key("Return"), b"\n"  # sends the line and its LF

    def stop(self):
        super().stop()
        lock = "/run/lock/LCK.." + self.device.port.replace("/dev/", "").replace("/", "_")
        if (read_text(lock) or "").strip() == str(self.pid):
            os.unlink(lock)


class Gtkterm(Peer):
    """gtkterm (GTK 3, VTE). Keeps a pty open only with the shim."""
    label = "gtkterm"
    uses_shim = True
    shown_note = "no shown count: its Select All copies only the rows on the screen"

    @classmethod
    def missing(cls):
        return None if shutil.which("gtkterm") else "gtkterm is not installed"

    def start(self):
        folder = os.path.join(self.folder, ".config")
        os.makedirs(folder, exist_ok=True)
        # gtkterm's own defaults, with the port named.
        settings = [("port", self.device.port), ("speed", "115200"), ("bits", "8"), ("stopbits", "1"),
                    ("parity", "none"), ("flow", "none"), ("wait_delay", "0"), ("wait_char", "-1"),
                    ("rs485_rts_time_before_tx", "30"), ("rs485_rts_time_after_tx", "30"), ("echo", "False"),
                    ("crlfauto", "False"), ("timestamp", "False"), ("font", "\"Monospace 12\""),
                    ("term_block_cursor", "True"), ("term_rows", "80"), ("term_columns", "25"),
                    ("term_scrollback", "10000"), ("term_visual_bell", "True")]
        settings += [("term_%s_%s" % (part, colour), value) for part, value in
                     (("foreground", "0.660000"), ("background", "0.000000")) for colour in ("red", "blue", "green")]
        settings += [("term_foreground_alpha", "1.000000"), ("term_background_alpha", "1.000000")]
        with open(os.path.join(folder, ".gtktermrc"), "w") as f:
            f.write("[default]\n" + "".join("%s\t= %s\n" % item for item in settings) + "\n")
        self.capture = os.path.join(self.folder, "gtkterm.log")
        self.run(["gtkterm"])  # it opens the configured port at start

    def start_log(self):
        # Log > To file..., the path typed into the file chooser, OK.
        x, y, _, _ = self.geometry()
        self.focus()
        for dx, dy, pause in ((99, 12, 0.6), (135, 37, 0)):
            self.bench.pointer.move(x + dx, y + dy)
            self.bench.pointer.click()
            time.sleep(pause)
        chooser = poll(lambda: [w for w in self.windows() if w != self.window_id], 5, 0.1)
        if not chooser:
            self.notes.append("the log's file chooser did not open")
            return
        time.sleep(0.5)
        self.focus(chooser[0])
        self.xdotool("type", "--delay", "2", self.capture)
        time.sleep(0.4)
        cx, cy, cw, ch = self.geometry(chooser[0])
        self.bench.pointer.move(cx + cw - 50, cy + ch - 24)
        self.bench.pointer.click()
        if not poll(lambda: os.path.exists(self.capture), 3, 0.05):
            self.notes.append("no log file after choosing it")
        self.focus()

    def log_file(self):
        return self.capture

    def prepare_send(self):
        self.focus()
        time.sleep(0.2)

    def send(self):
        return self.bench.pointer.key("x"), b"x"  # a key typed into the terminal view


class Kalvento(Peer):
    """This program: the handset at a known place, the console shown from the tray menu."""
    label = "kalvento"
    LEFT, TOP = 60, 60

    @classmethod
    def missing(cls):
        executable = os.environ.get("KALVENTO_EXE", "build/kalvento")
        return None if os.access(executable, os.X_OK) else "no program at %s (set KALVENTO_EXE)" % executable

    def start(self):
        executable = os.path.join(self.folder, "kalvento")
        shutil.copy2(os.environ.get("KALVENTO_EXE", "build/kalvento"), executable)
        with open(os.path.join(self.folder, "kalvento.ini"), "w") as f:
            f.write("[Devices]\nCOM1=%s\n\n[Port]\nCOM=1\n\n[Form]\nLeft=%d\nTop=%d\n"
                    % (self.device.port, self.LEFT, self.TOP))
        self.run([executable])

    def tray_icon(self):
        for window in self.windows():
            if window != self.window_id:
                x, y, width, height = self.geometry(window)
                if 0 < width <= 64 and 0 < height <= 64:
                    return x, y, width, height
        return None

    def open_port(self):
        # "Show DEBUG" from the tray icon's menu, the second item: showing the console opens the port.
        icon = poll(self.tray_icon, 5, 0.1)
        if not icon:
            self.notes.append("no tray icon")
            return False
        x, y, width, height = icon
        self.bench.pointer.move(x + width // 2, y + height // 2)
        self.bench.pointer.click(3)
        time.sleep(0.5)
        for key in ("Down", "Down", "Return"):
            self.bench.pointer.key(key)
            time.sleep(0.1)
        return poll(self.port_open, 10)

    def shown(self):
        # The console's text, right of the handset: select all and copy.
        return self.select_all_and_copy(self.LEFT + 185 + 53 + 120, self.TOP - 4 + 37 + 90)

    def prepare_send(self):
        self.bench.pointer.move(self.LEFT + 80 + 10, self.TOP + 223 + 10)  # key 5
        time.sleep(0.2)

    def send(self):
        return self.bench.pointer.click(), b"\x55\x08\x05"


PEERS = {"cat": Cat, "picocom": Picocom, "cutecom": Cutecom, "gtkterm": Gtkterm, "kalvento": Kalvento}


# ------------------------------------------------------------------------------------------------
# The measurements

class Bench:
    def __init__(self, display, work, shim):
        self.display, self.work, self.shim = display, work, shim
        self.pointer = Pointer(display)
        self.sessions = 0

    def launch(self, name, seconds=30):
        """A fresh device and peer, started and ready: (peer, ms from exec to ready)."""
        self.sessions += 1
        folder = os.path.join(self.work, "%03d-%s" % (self.sessions, name))
        os.makedirs(folder)
        device = Device(folder)
        peer = PEERS[name](self, folder, device)
        watcher = MapWatcher(self.display) if peer.window else None
        try:
            peer.start()
            if watcher:
                ready = watcher.wait(peer.pid, seconds)
                peer.window_id = poll(peer.main_window, 5, 0.05)
            else:
                ready = peer.ready(seconds)
        except Exception:
            close(peer)
            raise
        finally:
            if watcher:
                watcher.close()
        if ready is None:
            close(peer)
            raise RuntimeError("not ready within %d s" % seconds)
        return peer, (ready - peer.exec_ns) / 1e6


def close(peer):
    peer.stop()
    peer.device.close()


def startup(bench, names, runs):
    results = {name: [] for name in names}
    for _ in range(runs):
        for name in names:  # in turn, so that a drift of the machine touches every peer alike
            try:
                peer, ready_ms = bench.launch(name)
            except Exception as failure:  # noqa: BLE001
                results[name].append({"error": str(failure)})
                continue
            time.sleep(1.0)
            status = status_of("/proc/%d/status" % peer.pid)
            results[name].append({"ready_ms": ready_ms, "rss_kib": kib(status.get("VmRSS")),
                                  "hwm_kib": kib(status.get("VmHWM"))})
            close(peer)
            time.sleep(0.3)
    return results


def idle_and_sends(bench, name, idle_seconds, sends):
    result = {"notes": []}
    try:
        peer, _ = bench.launch(name)
    except Exception as failure:  # noqa: BLE001
        return {"error": str(failure)}
    try:
        if not peer.open_port():
            raise RuntimeError("the port did not open")
        time.sleep(2.0)  # start-up's own work done
        before = (time.monotonic(), clock_ticks(peer.pid), cpu_ns(peer.pid), context_switches(peer.pid))
        perf = None
        if shutil.which("perf"):
            perf = subprocess.run(["perf", "stat", "-x,", "-e", "context-switches", "-p", str(peer.pid),
                                   "--", "sleep", str(idle_seconds)], capture_output=True, text=True)
        else:
            time.sleep(idle_seconds)
        after = (time.monotonic(), clock_ticks(peer.pid), cpu_ns(peer.pid), context_switches(peer.pid))
        result["idle"] = {"seconds": after[0] - before[0], "ticks": after[1] - before[1],
                          "cpu_ms": (after[2] - before[2]) / 1e6,
                          "switches": sum(after[3]) - sum(before[3]), "voluntary": after[3][0] - before[3][0]}
        if perf and perf.returncode == 0:
            for line in perf.stderr.splitlines():
                fields = line.split(",")
                if len(fields) > 2 and fields[2] == "context-switches" and fields[0].isdigit():
                    result["idle"]["perf_switches"] = int(fields[0])

        peer.prepare_send()
        samples, missing = [], 0
        for index in range(sends):
            count = len(peer.device.received)
            t0, expected = peer.send()
            complete = peer.device.wait_for(count + len(expected), 2.0)
            if complete is None:
                missing += 1
                time.sleep(0.5)
                continue
            got = bytes(peer.device.received[count:count + len(expected)])
            if got != expected:
                result["notes"].append("send %d: %r instead of %r" % (index, got, expected))
            samples.append({"first_ms": (peer.device.first_after(count) - t0) / 1e6,
                            "all_ms": (complete - t0) / 1e6})
            time.sleep(0.08 + (index % 5) * 0.011)  # 80 to 125 ms apart, across the peer's timers
        result["sends"] = {"samples": samples, "missing": missing, "count": sends}
    except Exception as failure:  # noqa: BLE001
        result["error"] = str(failure)
    finally:
        result["notes"] += peer.notes
        close(peer)
    return result


LINE = re.compile(rb"F(\d{7}) " + PAYLOAD)
TAGGED = re.compile(rb"F\d{7}")


def counted(text, lines):
    if text is None:
        return None
    numbers = [int(match.group(1)) for match in LINE.finditer(text)]
    distinct = set(numbers)
    return {"distinct": len(distinct), "lost": lines - len(distinct),
            "damaged": len(TAGGED.findall(text)) - len(numbers),
            # A view that keeps the newest lines must show a whole tail: 0 then.
            "tail_gaps": (lines - min(distinct)) - len(distinct) if distinct else lines}


def flood(bench, name, lines, seconds, quiet=1.5):
    result = {"lines": lines, "notes": []}
    try:
        peer, _ = bench.launch(name)
    except Exception as failure:  # noqa: BLE001
        return {"lines": lines, "error": str(failure)}
    try:
        if not peer.open_port():
            raise RuntimeError("the port did not open")
        peer.start_log()
        time.sleep(1.5)
        data = b"".join(b"F%07d %s\r\n" % (number, PAYLOAD) for number in range(lines))
        last_line = b"F%07d %s" % (lines - 1, PAYLOAD)
        log = peer.log_file()
        written = {}

        def write():
            view = memoryview(data)
            try:
                while view:  # blocks while the pty is full: the peer's reading sets the pace
                    view = view[os.write(peer.device.fd, view[:65536]):]
                written["ns"] = time.monotonic_ns()
            except OSError:
                pass

        relay_before = cpu_ns(peer.device.relay.pid)
        start_cpu = cpu_ns(peer.pid)
        start = time.monotonic_ns()
        threading.Thread(target=write, daemon=True).start()
        # Every 10 ms: busy while the peer used more than a tenth of a core over the last 50 ms.
        # Settled: the last busy sample, once 1.5 s passed without one after the writer finished.
        samples = [(start, start_cpu)]
        last_busy, logged_ns, settled = start, None, False
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            time.sleep(0.01)
            now, used = time.monotonic_ns(), cpu_ns(peer.pid)
            if used is None or peer.process.poll() is not None:
                result["notes"].append("the peer ended during the flood")
                break
            samples.append((now, used))
            window_start = next((s for s in reversed(samples[:-1]) if now - s[0] >= 50e6), samples[0])
            if now > window_start[0] and used - window_start[1] > 0.10 * (now - window_start[0]):
                last_busy = now
            if log and logged_ns is None and os.path.exists(log):
                size = os.path.getsize(log)
                if size >= len(last_line):
                    with open(log, "rb") as f:
                        f.seek(max(0, size - 4096))
                        if last_line in f.read():
                            logged_ns = now
            if "ns" in written and now - max(last_busy, written["ns"]) > quiet * 1e9:
                settled = True
                break
        if not settled:
            result["notes"].append("not settled within %d s: figures at the cut-off" % seconds)
        settled_cpu = [used for t, used in samples if t <= last_busy][-1]
        result.update({
            "writer_done_ms": (written["ns"] - start) / 1e6 if "ns" in written else None,
            "logged_ms": (logged_ns - start) / 1e6 if logged_ns else None,
            "settled_ms": (last_busy - start) / 1e6,
            "cpu_ms": (settled_cpu - start_cpu) / 1e6,
            "relay_cpu_ms": (cpu_ns(peer.device.relay.pid) - relay_before) / 1e6,
            "settled": settled,
        })
        result["logged"] = counted(peer.logged(), lines)
        if peer.window:
            result["shown"] = counted(peer.shown(), lines)
            if result["shown"] is None and hasattr(peer, "shown_note"):
                result["notes"].append(peer.shown_note)
    except Exception as failure:  # noqa: BLE001
        result["error"] = str(failure)
    finally:
        result["notes"] += peer.notes
        close(peer)
    return result


# ------------------------------------------------------------------------------------------------
# The report

def spread(values, digits=1):
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    form = "%%.%df" % digits
    return (form + " (" + form + "–" + form + ", n=%d)") % (statistics.median(values), min(values), max(values),
                                                          len(values))


def number(value, digits=0):
    return "–" if value is None else ("%%.%df" % digits) % value


def report(results, settings):
    out = ["# Serial terminals side by side", "",
           "%s; %d start-ups, %d s idle, %d sends, floods of %s lines." % (
               time.strftime("%Y-%m-%d %H:%M:%S"), settings.startup_runs, settings.idle, settings.sends,
               ", ".join(str(n) for n in settings.flood)), ""]
    skipped = results["skipped"]
    if skipped:
        out += ["Not run: " + "; ".join("%s (%s)" % item for item in skipped.items()), ""]
    out += ["## Start-up", "", "| peer | ready, ms | VmRSS, MiB | VmHWM, MiB | ready is |", "|---|---|---|---|---|"]
    for name, runs in results["startup"].items():
        good = [r for r in runs if "error" not in r]
        peer = PEERS[name]
        out.append("| %s | %s | %s | %s | %s |" % (
            peer.label, spread([r["ready_ms"] for r in good]),
            spread([r["rss_kib"] / 1024 for r in good if r["rss_kib"]]),
            spread([r["hwm_kib"] / 1024 for r in good if r["hwm_kib"]]),
            "first window mapped" if peer.window else peer.ready_event))
    out += ["", "## Idle, port open", "",
            "| peer | CPU, ticks | schedstat, ms | context switches (perf) |", "|---|---|---|---|"]
    for name, measured in results["idle"].items():
        idle = measured.get("idle")
        if not idle:
            out.append("| %s | %s | | |" % (PEERS[name].label, measured.get("error", "–")))
            continue
        out.append("| %s | %d | %.1f | %d (%s) |" % (PEERS[name].label, idle["ticks"], idle["cpu_ms"],
                                                      idle["switches"], number(idle.get("perf_switches"))))
    out += ["", "## Send latency (user action to the first byte at the device)", "",
            "| peer | first byte, ms | whole frame, ms | missing |", "|---|---|---|---|"]
    for name, measured in results["idle"].items():
        sends = measured.get("sends")
        if not sends:
            continue
        out.append("| %s | %s | %s | %d of %d |" % (
            PEERS[name].label, spread([s["first_ms"] for s in sends["samples"]], 2),
            spread([s["all_ms"] for s in sends["samples"]], 2), sends["missing"], sends["count"]))
    out += ["", "## Reply flood", "",
            "| peer | lines | writer done, ms | last line in log, ms | CPU settled, ms | peer CPU, ms | "
            "logged: distinct / lost / damaged | shown (copy): distinct / lost / damaged / tail gaps | socat CPU, ms |",
            "|---|---|---|---|---|---|---|---|---|"]
    for name, floods in results["flood"].items():
        for measured in floods:
            if "error" in measured:
                out.append("| %s | %d | %s | | | | | | |" % (PEERS[name].label, measured["lines"], measured["error"]))
                continue
            logged, shown = measured.get("logged"), measured.get("shown")
            out.append("| %s | %d | %s | %s | %s%s | %s | %s | %s | %s |" % (
                PEERS[name].label, measured["lines"], number(measured["writer_done_ms"]),
                number(measured["logged_ms"]), number(measured["settled_ms"]),
                "" if measured["settled"] else " (cut off)", number(measured["cpu_ms"]),
                "%d / %d / %d" % (logged["distinct"], logged["lost"], logged["damaged"]) if logged else "–",
                "%d / %d / %d / %d" % (shown["distinct"], shown["lost"], shown["damaged"], shown["tail_gaps"])
                if shown else "–",
                number(measured["relay_cpu_ms"])))
    notes = [(name, note) for part in ("idle",) for name, m in results[part].items() for note in m.get("notes", [])]
    notes += [(name, note) for name, floods in results["flood"].items() for m in floods for note in m.get("notes", [])]
    if notes:
        out += ["", "## Notes", ""] + ["- %s: %s" % (PEERS[name].label, note) for name, note in notes]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--display", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--peers", default=",".join(PEERS))
    parser.add_argument("--startup-runs", type=int)
    parser.add_argument("--idle", type=int)
    parser.add_argument("--sends", type=int)
    parser.add_argument("--flood", type=lambda text: [int(n) for n in text.split(",")])
    parser.add_argument("--flood-timeout", type=int)
    settings = parser.parse_args()
    quick = settings.quick
    settings.startup_runs = settings.startup_runs or (3 if quick else 7)
    settings.idle = settings.idle or (5 if quick else 10)
    settings.sends = settings.sends or (20 if quick else 50)
    settings.flood = settings.flood or ([10000] if quick else [10000, 100000])
    settings.flood_timeout = settings.flood_timeout or (45 if quick else 240)

    names, skipped = [], {}
    for name in settings.peers.split(","):
        if name not in PEERS:
            parser.error("no peer %s (one of %s)" % (name, ", ".join(PEERS)))
        missing = PEERS[name].missing()
        if missing:
            skipped[name] = missing
        else:
            names.append(name)
    bench = Bench(settings.display, settings.work, settings.shim)
    results = {"skipped": skipped}
    print("start-up: %s" % ", ".join(names), flush=True)
    results["startup"] = startup(bench, names, settings.startup_runs)
    results["idle"], results["flood"] = {}, {}
    for name in names:
        print("idle and sends: %s" % name, flush=True)
        results["idle"][name] = idle_and_sends(bench, name, settings.idle, settings.sends)
        results["flood"][name] = []
        for lines in settings.flood:
            print("flood of %d lines: %s" % (lines, name), flush=True)
            results["flood"][name].append(flood(bench, name, lines, settings.flood_timeout))
    with open(os.path.join(settings.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    text = report(results, settings)
    with open(os.path.join(settings.out, "report.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
