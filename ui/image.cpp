#include "ui/image.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QPixmap withTransparentColour(const QImage &picture)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == transparent)
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(image);
}

void ignoreAllButLeft(QMouseEvent *event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

} // namespace

TImage::TImage(const QImage &picture, QPoint position, QWidget *parent)
    : QWidget(parent)
    , m_picture(withTransparentColour(picture))
{
    setGeometry(QRect(position, picture.size()));
}

void TImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void TImage::mousePressEvent(QMouseEvent *event) { ignoreAllButLeft(event); }
void TImage::mouseDoubleClickEvent(QMouseEvent *event) { ignoreAllButLeft(event); }
void TImage::mouseReleaseEvent(QMouseEvent *event) { ignoreAllButLeft(event); }
