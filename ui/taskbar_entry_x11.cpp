/*
 * Hides a window's taskbar entry by adding _NET_WM_STATE_SKIP_TASKBAR to its _NET_WM_STATE
 * property, using the X connection Qt already holds. Each step waits for the server's reply: two
 * atom lookups, a read of the current states, then an append only when the atom is absent.
 */
#include "ui/taskbar_entry.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates its replies with malloc, and the caller must free them; this deleter does that
// when a ReplyPointer goes out of scope.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    // A failed request gives a null reply, which is read as XCB_ATOM_NONE; leaveOut then does
    // nothing.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

namespace TaskbarEntry {

void leaveOut(QWidget *window)
{
    // Other platforms may offer the X11 interface without a connection (offscreen does).
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // winId creates the native window if there is none yet, so the id is valid before its
    // properties are touched.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    // Added to the states the window has, once.
    const ReplyPointer<xcb_get_property_reply_t> current(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    // A missing property comes back with format 0, which skips the check and goes straight to the
    // append. At most 1024 atoms are read, since the length is counted in 32-bit units.
    if (current && current->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(current.get()));
        const int count = xcb_get_property_value_length(current.get()) / int(sizeof(xcb_atom_t));
        if (std::find(atoms, atoms + count, skipTaskbar) != atoms + count)
            return;
    }
    // APPEND keeps the states that Qt or the window manager already set. No reply is awaited, so
    // the flush sends the request now.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
    xcb_flush(connection);
}

} // namespace TaskbarEntry
