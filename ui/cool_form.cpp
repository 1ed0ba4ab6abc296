#include "ui/cool_form.h"

#include "ui/skin_region.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TCoolForm::TCoolForm(const QImage &picture, QRgb background, QWidget *window)
    : QWidget(window)
    , m_picture(QPixmap::fromImage(picture))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(window->rect());
    // Set once: the outline never changes, and outside it clicks reach the windows beneath.
    window->setMask(skinRegion(skinBands(picture, background)));
}

void TCoolForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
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
