#pragma once
// The skin of a borderless window: draws the window's picture at its top-left corner at the
// picture's own size, cuts the window to the picture's outline, moves the window when the left
// button is dragged on the picture, and reports double-clicks. It fills its window and lies
// beneath every other control, so a press on another control never reaches it.
//
// Only the outline shows, on every desktop. The window is translucent, and its picture is drawn
// with alpha 0 outside the outline, so that wherever a compositor shows the window (Wayland's,
// or X11's under XWayland or a compositing window manager) the desktop shows there. The outline
// also cuts the window (WindowOutline): its shape on a plain X server, where the pixels inside
// are the picture's alone, and its input everywhere, so that clicks outside the outline reach
// the windows beneath.
//
// The picture keeps its size in layout pixels on every screen; it is drawn with the drawing made
// for the density of the screen the window is on, and drawn again when the window moves to a
// screen of another density. The outline is that of the 96-dpi drawing in layout pixels, which
// the window system scales with the window. The window takes its outline when it is first
// shown, so a window never shown costs no reading of its picture.

#include "ui/skin_pictures.h"

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

class TCoolForm : public QWidget {
    Q_OBJECT
public:
    // picture is painted as it is inside the outline, which follows the pixels of its 96-dpi
    // drawing that are not background. window is made translucent: it must not be shown yet.
    TCoolForm(const SkinPicture &picture, QRgb background, QWidget *window);

    // In layout pixels, read from the picture when first asked for.
    QRegion outline();

Q_SIGNALS:
    void OnDblClick();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    enum class Drag { None, Pending, Manual };

    SkinPicture m_picture;
    // The same with the background bled, for densities it is resampled for.
    SkinPicture m_resampled;
    QRgb m_background;
    QImage m_shown;  // the picture at the density it was last painted at, cut to the outline
    QRegion m_outline;
    bool m_outlined = false;  // the window has taken its outline
    Drag m_drag = Drag::None;
    QPoint m_pressGlobal;
    QPoint m_windowAtPress;
};
