/*
 * Gives a window its outline in one of two ways, chosen by whether a compositing manager owns the
 * selection for the window's X screen. Without an X connection, or without a compositor, the
 * outline goes to QWidget::setMask. With a compositor, only the window's input shape is set,
 * through the X SHAPE extension, and what shows is left to the window's own transparency.
 */
#include "ui/window_outline.h"

#include <QGuiApplication>
#include <QList>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct FreeXcbReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeXcbReply>;

// A compositing manager of an X screen owns the selection _NET_WM_CM_S<screen number>; weston
// does for XWayland.
bool compositorRuns(xcb_connection_t *connection, xcb_window_t window)
{
    // The geometry reply names the window's root window, which identifies its screen.
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return false;
    // The screen number is the root's position in the setup's list of screens: the count stops
    // when the root matches.
    int screen = 0;
    for (xcb_screen_iterator_t root = xcb_setup_roots_iterator(xcb_get_setup(connection));
         root.rem && root.data->root != geometry->root; xcb_screen_next(&root)) {
        ++screen;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // only_if_exists is true: if no client has interned the name, the lookup gives no atom and
    // creates none, which is read as no compositor.
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, true, uint16_t(name.size()), name.data()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

namespace WindowOutline {

void apply(QWidget *window, const QRegion &outline)
{
    // Other platforms may offer the X11 interface without a connection (offscreen does).
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    const auto id = connection ? xcb_window_t(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    if (!connection || !compositorRuns(connection, id)) {
        window->setMask(outline);
        return;
    }
    // In the window system's pixels, scaled as Qt scales a mask.
    const qreal ratio = window->devicePixelRatioF();
    // The outline is in layout pixels. At a ratio of 2, the rect (1,0) 10x5 becomes (2,0) 20x10 in
    // native pixels.
    const QRegion native = QTransform::fromScale(ratio, ratio).map(outline);
    QList<xcb_rectangle_t> rectangles;
    rectangles.reserve(native.rectCount());
    for (const QRect &rect : native) {
        rectangles.append({int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                           uint16_t(rect.height())});
    }
    // SET replaces any earlier input shape, at offset 0,0. YX_BANDED tells the server the
    // rectangles come in y-then-x bands, the order a QRegion keeps its rects in.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_YX_BANDED,
                         id, 0, 0, uint32_t(rectangles.size()), rectangles.constData());
    xcb_flush(connection);
}

} // namespace WindowOutline
