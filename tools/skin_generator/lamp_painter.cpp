#include "lamp_painter.h"

#include "ui/skin_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace {

constexpr int Size = 10;
constexpr QRgb Magenta = 0xffff00ff;

// Pixels whose centres lie within 5 pixels of the lamp's centre make up the lamp.
bool inLamp(int x, int y)
{
    if (x < 0 || y < 0 || x >= Size || y >= Size)
        return false;
    const double dx = x - 4.5;
    const double dy = y - 4.5;
    return dx * dx + dy * dy <= 25.0;
}

bool onOuterRing(int x, int y)
{
    return inLamp(x, y)
           && (!inLamp(x - 1, y) || !inLamp(x + 1, y) || !inLamp(x, y - 1) || !inLamp(x, y + 1));
}

bool onInnerRing(int x, int y)
{
    return inLamp(x, y) && !onOuterRing(x, y)
           && (onOuterRing(x - 1, y) || onOuterRing(x + 1, y) || onOuterRing(x, y - 1)
               || onOuterRing(x, y + 1));
}

constexpr QRgb OuterLit = qRgb(255, 255, 255);
constexpr QRgb OuterShaded = qRgb(128, 128, 128);
constexpr QRgb InnerLit = qRgb(160, 160, 160);
constexpr QRgb InnerShaded = qRgb(0, 0, 0);

// The lamp drawn at its own density: pixel by pixel, as at ten pixels any smoothing would blur
// the ring into the corners.
QImage paintPixelLamp(const LampColours &colours)
{
    QImage lamp(Size, Size, QImage::Format_RGB888);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            // Which side of the light the pixel faces: negative towards the upper left.
            const double facing = (x - 4.5) + (y - 4.5);
            QRgb colour = Magenta;
            if (onOuterRing(x, y))
                colour = facing > 0 ? OuterLit : OuterShaded;
            else if (onInnerRing(x, y))
                colour = facing > 0 ? InnerLit : InnerShaded;
            else if (inLamp(x, y))
                colour = (facing >= 3 ? colours.shade : colours.lens).rgb();
            lamp.setPixel(x, y, colour);
        }
    }
    lamp.setPixel(3, 3, colours.highlight.rgb());
    lamp.setPixel(4, 3, colours.glow.rgb());
    lamp.setPixel(3, 4, colours.glow.rgb());
    return lamp;
}

// The same lamp at a higher density, where rings, lens and highlight can be drawn as circles,
// smooth inside the lamp. Its edge stays hard: a pixel whose centre lies outside the lamp is
// magenta and any other shows the lamp alone, so leaving out the magenta leaves no pink fringe.
QImage paintDenseLamp(const LampColours &colours, qreal scale)
{
    const QPointF centre(Size / 2.0, Size / 2.0);
    const auto disc = [&](qreal radius) {
        QPainterPath path;
        path.addEllipse(centre, radius, radius);
        return path;
    };
    // The half of the lamp facing away from the light, below the diagonal through its centre.
    QPainterPath awayFromLight;
    awayFromLight.addPolygon(QPolygonF{{QPointF(Size, 0), QPointF(Size, Size), QPointF(0, Size)}});
    awayFromLight.closeSubpath();

    QImage lamp(SkinPictures::drawnSize(QSize(Size, Size), scale), QImage::Format_RGB32);
    {
        QPainter p(&lamp);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        // The outer ring's colours run out to the picture's edge, so its rim mixes with nothing.
        p.fillRect(QRectF(0, 0, Size, Size), QColor(OuterShaded));
        p.fillPath(awayFromLight, QColor(OuterLit));
        p.fillPath(disc(4), QColor(InnerShaded));
        p.fillPath(disc(4).intersected(awayFromLight), QColor(InnerLit));
        p.fillPath(disc(3), colours.lens);
        // The lens is shaded where its pixels face the light least, past the line x + y = 13.
        QPainterPath shadedCorner;
        shadedCorner.addPolygon(QPolygonF{{QPointF(Size, 3), QPointF(Size, Size), QPointF(3, Size)}});
        shadedCorner.closeSubpath();
        p.fillPath(disc(3).intersected(shadedCorner), colours.shade);
        QRadialGradient highlight(QPointF(3.5, 3.5), 1.6);
        highlight.setColorAt(0, colours.highlight);
        highlight.setColorAt(0.3, colours.highlight);
        highlight.setColorAt(0.7, colours.glow);
        highlight.setColorAt(1, colours.lens);
        p.setClipPath(disc(3));
        p.setBrush(highlight);
        p.drawEllipse(QPointF(3.5, 3.5), 1.6, 1.6);
    }
    for (int y = 0; y < lamp.height(); ++y) {
        for (int x = 0; x < lamp.width(); ++x) {
            const QPointF pixelCentre((x + 0.5) / scale, (y + 0.5) / scale);
            const QPointF d = pixelCentre - centre;
            if (QPointF::dotProduct(d, d) > 25.0)
                lamp.setPixel(x, y, Magenta);
        }
    }
    return lamp.convertToFormat(QImage::Format_RGB888);
}

} // namespace

QImage paintLamp(const LampColours &colours, qreal scale)
{
    return scale == 1 ? paintPixelLamp(colours) : paintDenseLamp(colours, scale);
}
