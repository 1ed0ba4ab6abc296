/*
 * Makes TImage's picture with each drawing's bottom-left colour cleared, and accepts only
 * left-button mouse events, so other buttons pass on to the widget beneath.
 */
#include "ui/image.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QImage withTransparentColour(const QImage &picture)
{
    // Left out before any resampling for another density, which then smooths the edge instead of
    // mixing the transparent colour into it.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Every pixel exactly equal to this one becomes 0, transparent black, wherever it lies, not
    // only along the edge.
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == transparent)
                line[x] = 0;
        }
    }
    return image;
}

void ignoreAllButLeft(QMouseEvent *event)
{
    // A declined event goes on to the parent widget, so a right or middle press still reaches the
    // window.
    event->setAccepted(event->button() == Qt::LeftButton);
}

} // namespace

TImage::TImage(const SkinPicture &picture, QPoint position, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture.transformed(withTransparentColour))
{
    setGeometry(QRect(position, picture.size()));
}

void TImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // paint replaces m_shown only when the painter's density differs from its own, so repaints at
    // one density reuse the image.
    m_picture.paint(painter, m_shown);
}

void TImage::mousePressEvent(QMouseEvent *event) { ignoreAllButLeft(event); }
void TImage::mouseDoubleClickEvent(QMouseEvent *event) { ignoreAllButLeft(event); }
void TImage::mouseReleaseEvent(QMouseEvent *event) { ignoreAllButLeft(event); }
