#include "lamp_painter.h"

#include <QImage>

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

} // namespace

QImage paintLamp(const LampColours &colours)
{
    // Drawn pixel by pixel: at ten pixels any smoothing would blur the ring into the corners.
    QImage lamp(Size, Size, QImage::Format_RGB888);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            // Which side of the light the pixel faces: negative towards the upper left.
            const double facing = (x - 4.5) + (y - 4.5);
            QRgb colour = Magenta;
            if (onOuterRing(x, y))
                colour = facing > 0 ? qRgb(255, 255, 255) : qRgb(128, 128, 128);
            else if (onInnerRing(x, y))
                colour = facing > 0 ? qRgb(160, 160, 160) : qRgb(0, 0, 0);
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
