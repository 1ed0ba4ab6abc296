#!/usr/bin/env python3
"""A scripted key's way from a socket to the device, side by side with the programs that give a
serial port a socket of their own.

Each trial writes one request into a connection opened beforehand and stamps CLOCK_MONOTONIC just
before the write; a reader thread at the device end of a pseudo-terminal stamps the first byte of
the frame with the same clock. The peers, one after another, each with a fresh pseudo-terminal:

  kalvento  the program without a display (--headless), its port open, the connection's pause
            between keys 0 (SET_DELAY 0); "SEND_ONCE kalvento KEY_5" into its lircd socket, the
            answer read after the frame has arrived
  tio       tio --socket unix:<path> on the port; the frame's three bytes into its socket
  socat     socat UNIX-LISTEN:<path> and the port: a bare relay, the floor of any socket

Usage: scripted_key.py [--build DIR] [--sends N] [--gap SECONDS] [--out FILE]
Needs tio and socat. Nothing leaves the machine; every folder is a fresh private one.
"""

import argparse
import os
import pty
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

FRAME = bytes([0x55, 0x08, 0x05])  # key 5, as the program sends it


def poll(condition, seconds, interval=0.005):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return None


def end_process(process, grace=2.0):
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Device:
    """The master end of a fresh pseudo-terminal; .port is the path a peer opens. A reader thread
    stamps every read."""

    def __init__(self):
        self.fd, self.slave = pty.openpty()
        tty.setraw(self.fd)
        tty.setraw(self.slave)
        self.port = os.ttyname(self.slave)
        self.received = 0
        self.arrivals = []  # (time in ns, bytes received up to then)
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic_ns()
            with self.changed:
                self.received += len(chunk)
                self.arrivals.append((now, self.received))
                self.changed.notify_all()

    def first_byte_after(self, count, seconds=5.0):
        """The time the first byte beyond count arrived, once total bytes beyond it have come."""
        with self.changed:
            if not self.changed.wait_for(lambda: self.received >= count + len(FRAME), seconds):
                return None
            return next(t for t, seen in self.arrivals if seen > count)

    def close(self):
        for fd in (self.fd, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class Peer:
    name = "?"

    def __init__(self, folder, device, build):
        self.folder = folder
        self.device = device
        self.build = build
        self.process = None
        self.connection = None

    def request(self):
        return FRAME

    def after_frame(self):
        """What the client does once the frame has arrived (read the answer, for one)."""

    def stop(self):
        if self.connection:
            self.connection.close()
        if self.process:
            end_process(self.process)

    def connect(self, path):
        if not poll(lambda: os.path.exists(path), 10):
            raise RuntimeError("%s made no socket at %s" % (self.name, path))
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.connect(path)


class Kalvento(Peer):
    name = "kalvento"

    def start(self):
        program = os.path.join(self.folder, "kalvento")
        shutil.copy2(os.path.join(self.build, "kalvento"), program)
        with open(os.path.join(self.folder, "kalvento.ini"), "w") as f:
            f.write("[Devices]\nCOM1=%s\n[Port]\nCOM=1\n" % self.device.port)
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        environment = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=runtime,
                           XDG_CONFIG_HOME=os.path.join(self.folder, ".config"))
        environment.pop("NOTIFY_SOCKET", None)
        self.process = subprocess.Popen([program, "--headless"], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.connect(os.path.join(runtime, "kalvento", "lircd"))
        self.answers = self.connection.makefile("rb")
        self.ask(b"PORT OPEN\n")
        # Without it, each key would wait for the pause a person's clicks leave after the last.
        self.ask(b"SET_DELAY 0\n")

    def ask(self, request):
        self.connection.sendall(request)
        self.read_answer()

    def read_answer(self):
        lines = []
        while True:
            line = self.answers.readline()
            if not line:
                raise RuntimeError("kalvento closed the connection")
            lines.append(line.strip())
            if line.strip() == b"END":
                break
        if b"ERROR" in lines:
            raise RuntimeError("kalvento answered %r" % lines)

    def request(self):
        return b"SEND_ONCE kalvento KEY_5\n"

    def after_frame(self):
        self.read_answer()


class Tio(Peer):
    name = "tio"

    def start(self):
        path = os.path.join(self.folder, "tio.socket")
        # tio wants a terminal of its own; it gets one that nobody reads from or types into.
        self.terminal, terminal_slave = pty.openpty()
        self.process = subprocess.Popen(["tio", "--socket", "unix:" + path, self.device.port],
                                        stdin=terminal_slave, stdout=terminal_slave, stderr=terminal_slave,
                                        start_new_session=True)
        os.close(terminal_slave)
        threading.Thread(target=self._drain, daemon=True).start()
        self.connect(path)

    def _drain(self):
        try:
            while os.read(self.terminal, 4096):
                pass
        except OSError:
            pass

    def stop(self):
        super().stop()
        os.close(self.terminal)


class Socat(Peer):
    name = "socat"

    def start(self):
        path = os.path.join(self.folder, "socat.socket")
        self.process = subprocess.Popen(["socat", "UNIX-LISTEN:" + path, "FILE:%s,raw,echo=0" % self.device.port],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.connect(path)


def measure(peer_class, build, sends, gap):
    folder = tempfile.mkdtemp(prefix="kscripted.")
    device = Device()
    peer = peer_class(folder, device, build)
    try:
        peer.start()
        times = []
        for _ in range(sends):
            seen = device.received
            request = peer.request()
            start = time.monotonic_ns()
            peer.connection.sendall(request)
            arrived = device.first_byte_after(seen)
            if arrived is None:
                raise RuntimeError("%s: no frame at the device" % peer.name)
            times.append((arrived - start) / 1e6)
            peer.after_frame()
            time.sleep(gap)
        return times
    finally:
        peer.stop()
        device.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--sends", type=int, default=200)
    parser.add_argument("--gap", type=float, default=0.02, help="seconds between sends")
    parser.add_argument("--out", help="also write the table to this file")
    a = parser.parse_args()
    for tool in ("tio", "socat"):
        if not shutil.which(tool):
            sys.exit("scripted_key.py needs %s (./build.sh bench installs it)" % tool)

    results = {peer.name: measure(peer, a.build, a.sends, a.gap) for peer in (Kalvento, Tio, Socat)}
    floor = statistics.median(results["tio"])
    lines = ["| peer | median | p10 | p90 | n | median / tio's |", "|---|---|---|---|---|---|"]
    for name, times in results.items():
        deciles = statistics.quantiles(times, n=10)
        median = statistics.median(times)
        lines.append("| %s | %.3f ms | %.3f ms | %.3f ms | %d | %.2fx |"
                     % (name, median, deciles[0], deciles[-1], len(times), median / floor))
    table = "\n".join(lines) + "\n"
    print(table, end="")
    if a.out:
        with open(a.out, "w") as f:
            f.write(table)


if __name__ == "__main__":
    main()
