#include "icon_painter.h"

#include "paint_kit.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace Qt::StringLiterals;

QImage paintIcon()
{
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(Qt::white);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);

    // The tile, a little lighter at the top like a glossy button.
    const QRectF tile(0.5, 0.5, 31, 31);
    QLinearGradient blue(0, 0, 0, 32);
    blue.setColorAt(0, QColor(52, 104, 214));
    blue.setColorAt(1, QColor(18, 48, 150));
    p.setPen(QPen(QColor(12, 32, 104), 1.0));
    p.setBrush(blue);
    p.drawRoundedRect(tile, 5, 5);

    p.setRenderHint(QPainter::Antialiasing, false);
    // A handset seen from the side: a white bar with its dark sending window near the right end,
    // and three upright strokes for what it sends.
    p.fillRect(QRect(4, 6, 14, 4), QColor(250, 250, 250));
    p.fillRect(QRect(14, 7, 2, 2), QColor(30, 30, 40));
    // The middle stroke stands a pixel taller at each end, like a wave front.
    p.fillRect(QRect(20, 5, 1, 6), QColor(250, 250, 250));
    p.fillRect(QRect(23, 4, 1, 8), QColor(250, 250, 250));
    p.fillRect(QRect(26, 5, 1, 6), QColor(250, 250, 250));

    const QFont letters = PaintKit::font(10, true);
    const QColor pale(206, 222, 255);
    PaintKit::drawCentredText(p, QPointF(16, 16.5), u"KAL"_s, letters, pale);
    PaintKit::drawCentredText(p, QPointF(16, 25.5), u"VEN"_s, letters, pale);
    p.end();
    return icon;
}
