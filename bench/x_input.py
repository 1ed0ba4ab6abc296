"""A user's pointer and keys on an X display, through the XTEST extension (ctypes, no headers).

click() sends the press and the release back to back and flushes them, and returns the
CLOCK_MONOTONIC nanoseconds taken just before: the moment a user's click leaves for the server.
"""
import ctypes
import ctypes.util
import time
from ctypes import c_char_p, c_int, c_uint, c_ulong, c_void_p

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_x11.XOpenDisplay.restype = c_void_p
_x11.XOpenDisplay.argtypes = [c_char_p]
_x11.XCloseDisplay.argtypes = [c_void_p]
_x11.XFlush.argtypes = [c_void_p]
_x11.XSync.argtypes = [c_void_p, c_int]
_x11.XKeysymToKeycode.argtypes = [c_void_p, c_ulong]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XStringToKeysym.argtypes = [c_char_p]
_x11.XStringToKeysym.restype = c_ulong
_xtst.XTestFakeMotionEvent.argtypes = [c_void_p, c_int, c_int, c_int, c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [c_void_p, c_uint, c_int, c_ulong]


class Pointer:
    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError("cannot open display %s" % display)

    def move(self, x, y):
        _xtst.XTestFakeMotionEvent(self._display, -1, int(x), int(y), 0)
        _x11.XSync(self._display, 0)

    def click(self, button=1):
        t0 = time.monotonic_ns()
        _xtst.XTestFakeButtonEvent(self._display, button, 1, 0)
        _xtst.XTestFakeButtonEvent(self._display, button, 0, 0)
        _x11.XFlush(self._display)
        return t0

    def key(self, name):
        """A key by its keysym name ("x", "Return"); returns the time as click() does."""
        code = _x11.XKeysymToKeycode(self._display, _x11.XStringToKeysym(name.encode()))
        t0 = time.monotonic_ns()
        _xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        _xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        _x11.XFlush(self._display)
        return t0

    def close(self):
        _x11.XCloseDisplay(self._display)
