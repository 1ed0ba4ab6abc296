"""Timestamps the moment a program's first top-level window is mapped on an X display.

Watches the root window's SubstructureNotify events through Xlib (ctypes), so the time is that of
the MapNotify itself, not of a polling interval.
"""
import ctypes
import ctypes.util
import select
import time
from ctypes import c_char_p, c_int, c_long, c_ulong, c_void_p, POINTER, byref

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = c_void_p
_x11.XOpenDisplay.argtypes = [c_char_p]
_x11.XCloseDisplay.argtypes = [c_void_p]
_x11.XDefaultRootWindow.restype = c_ulong
_x11.XDefaultRootWindow.argtypes = [c_void_p]
_x11.XSelectInput.argtypes = [c_void_p, c_ulong, c_long]
_x11.XConnectionNumber.argtypes = [c_void_p]
_x11.XPending.argtypes = [c_void_p]
_x11.XNextEvent.argtypes = [c_void_p, c_void_p]
_x11.XSync.argtypes = [c_void_p, c_int]
_x11.XInternAtom.restype = c_ulong
_x11.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
_x11.XGetWindowProperty.argtypes = [c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong,
                                    POINTER(c_ulong), POINTER(c_int), POINTER(c_ulong),
                                    POINTER(c_ulong), POINTER(c_void_p)]
_x11.XFree.argtypes = [c_void_p]

# A window may be gone by the time its property is read; such errors are no reason to stop.
_ERROR_HANDLER = ctypes.CFUNCTYPE(c_int, c_void_p, c_void_p)(lambda display, event: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)

_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_MAP_NOTIFY = 19
_XA_CARDINAL = 6


class MapWatcher:
    """Make it before starting the program, then wait(pid)."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError("cannot open display %s" % display)
        _x11.XSelectInput(self._display, _x11.XDefaultRootWindow(self._display),
                          _SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XSync(self._display, 0)
        self._pid_atom = _x11.XInternAtom(self._display, b"_NET_WM_PID", 0)
        self._event = ctypes.create_string_buffer(192)

    def _window_pid(self, window):
        type_, format_, count, after = c_ulong(), c_int(), c_ulong(), c_ulong()
        data = c_void_p()
        if _x11.XGetWindowProperty(self._display, window, self._pid_atom, 0, 1, 0, _XA_CARDINAL,
                                   byref(type_), byref(format_), byref(count), byref(after),
                                   byref(data)) != 0 or not data.value:
            return None
        pid = ctypes.cast(data, POINTER(c_ulong))[0] if count.value else None
        _x11.XFree(data)
        return pid

    def wait(self, pid, timeout):
        """The CLOCK_MONOTONIC nanoseconds of the first MapNotify of a top-level, not
        override-redirect window whose _NET_WM_PID is pid, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        connection = _x11.XConnectionNumber(self._display)
        while True:
            while _x11.XPending(self._display):
                _x11.XNextEvent(self._display, self._event)
                now = time.monotonic_ns()
                raw = self._event.raw
                if int.from_bytes(raw[0:4], "little") != _MAP_NOTIFY:
                    continue
                window = int.from_bytes(raw[40:48], "little")
                override_redirect = int.from_bytes(raw[48:52], "little")
                if not override_redirect and self._window_pid(window) == pid:
                    return now
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([connection], [], [], left)

    def close(self):
        _x11.XCloseDisplay(self._display)
