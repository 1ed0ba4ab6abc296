#pragma once
// Keeping a window out of the taskbar. The program has one taskbar button, the handset's; its
// other windows ask the window system to show none of their own.

class QWidget;

namespace TaskbarEntry {

// Asks that window get no taskbar entry when it is next shown. Call it before each show: a
// window manager forgets the request when the window is hidden, and Qt shows a closed window
// again in a native window made anew. Under X11 the request is the window's
// _NET_WM_STATE_SKIP_TASKBAR state (Qt adds its own states to it as it maps the window), which
// taskbars honour whatever the window's type; a window that is only transient for another is
// left out by some taskbars and not by others, and by none while that other one is hidden.
// Elsewhere it does nothing. Creates the native window if it does not exist yet.
void leaveOut(QWidget *window);

} // namespace TaskbarEntry
