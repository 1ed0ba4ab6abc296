#include "ui/cool_form.h"

#include "ui/skin_region.h"
#include "ui/window_outline.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QWindow>

#include <algorithm>

namespace {

// The drawing with its background replaced by the nearest colour of the device in the same row
// (rows without the device take the nearest row's). Only the outline's pixels are ever seen, but
// resampling for a density without a drawing of its own mixes neighbours into them, and the
// background would fringe the device with its colour.
QImage withBackgroundBled(const QImage &drawing, QRgb background)
{
    QImage image = drawing.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    int lastDeviceRow = -1;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const std::optional<RowExtent> device =
            nonBackgroundExtent({line, size_t(width)}, background);
        if (!device) {
            if (lastDeviceRow >= 0)
                std::copy_n(image.constScanLine(lastDeviceRow), image.bytesPerLine(),
                            image.scanLine(y));
            continue;
        }
        std::fill(line, line + device->left, line[device->left]);
        std::fill(line + device->right + 1, line + width, line[device->right]);
        if (lastDeviceRow < y - 1) {
            // The rows above the device, or a gap in it, take this row.
            for (int above = lastDeviceRow + 1; above < y; ++above)
                std::copy_n(image.constScanLine(y), image.bytesPerLine(), image.scanLine(above));
        }
        lastDeviceRow = y;
    }
    return image;
}

// The picture with every pixel outside the outline (in layout pixels) made transparent. At a
// density other than 96 dpi the outline is scaled as Qt scales the window's mask, so that the
// pixels shown are the ones the window system lets through.
QImage cutToOutline(const QImage &picture, const QRegion &outline)
{
    const qreal ratio = picture.devicePixelRatio();
    QImage cut = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cut.setDevicePixelRatio(1);
    {
        QPainter painter(&cut);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setClipRegion(QRegion(cut.rect()) - QTransform::fromScale(ratio, ratio).map(outline));
        painter.fillRect(cut.rect(), Qt::transparent);
    }
    cut.setDevicePixelRatio(ratio);
    return cut;
}

} // namespace

TCoolForm::TCoolForm(const SkinPicture &picture, QRgb background, QWidget *window)
    : QWidget(window)
    , m_picture(picture)
    , m_resampled(picture.transformed([background](const QImage &drawing) {
        return withBackgroundBled(drawing, background);
    }))
    , m_background(background)
{
    // Before the window exists: the window system gives it a visual with alpha only when made.
    window->setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(window->rect());
}

QRegion TCoolForm::outline()
{
    if (m_outline.isEmpty())
        m_outline = skinRegion(skinBands(m_picture.image(), m_background));
    return m_outline;
}

bool TCoolForm::event(QEvent *event)
{
    // Shown with its window, before the window is mapped. Not when polished: Qt polishes every
    // widget soon after it is made, a hidden window's too. Set once: the outline never changes,
    // and outside it clicks reach the windows beneath.
    if (event->type() == QEvent::Show && !m_outlined) {
        WindowOutline::apply(window(), outline());
        m_outlined = true;
    }
    return QWidget::event(event);
}

void TCoolForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Qt repaints a window that moves to a screen of another density.
    const qreal ratio = SkinPicture::paintedRatio(painter);
    if (m_shown.isNull() || m_shown.devicePixelRatio() != ratio) {
        const SkinPicture &picture = m_picture.isDrawnFor(ratio) ? m_picture : m_resampled;
        m_shown = cutToOutline(picture.image(ratio), outline());
        // The cut copy is all the window shows until its density changes, and the outline is
        // made: the drawings need not stay beside it for the whole run (the handset's alone is
        // 285 KiB). Nothing else in the program holds this window's picture.
        m_picture.release();
        m_resampled.release();
    }
    painter.drawImage(0, 0, m_shown);
}

void TCoolForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_drag = Drag::Pending;
    m_pressGlobal = event->globalPosition().toPoint();
    m_windowAtPress = window()->pos();
}

void TCoolForm::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint moved = event->globalPosition().toPoint() - m_pressGlobal;
    if (m_drag == Drag::Pending) {
        // Not on the press itself: a window manager that takes over the move would swallow the
        // rest of a double-click.
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        QWindow *handle = window()->windowHandle();
        if (handle && handle->startSystemMove()) {
            m_drag = Drag::None;
            return;
        }
        // No window manager to ask (or one that cannot move windows): move it ourselves.
        m_drag = Drag::Manual;
    }
    window()->move(m_windowAtPress + moved);
}

void TCoolForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_drag = Drag::None;
    else
        event->ignore();
}

void TCoolForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_drag = Drag::None;
    Q_EMIT OnDblClick();
}

#include "moc_cool_form.cpp"
