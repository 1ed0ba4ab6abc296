#include "icon_painter.h"

#include "paint_kit.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Where the parts of the icon lie at one size, on whole pixels so that they stay crisp.
struct IconLayout {
    int size;
    qreal cornerRadius;
    QRect bar;                     // the white handset bar
    QRect window;                  // its dark sending window, near the bar's right end
    std::array<QRect, 3> strokes;  // upright strokes for what it sends, the middle one taller
    int fontSize;                  // of the name; 0 where the tile has no room for it
    qreal firstLine;               // where the name's two lines are centred
    qreal secondLine;
};

// Each size drawn for its own pixels. The largest sizes are 64 pixels doubled, where whole pixels
// no longer need choosing by hand.
constexpr IconLayout Layouts[] = {
    {16, 3, {2, 6, 6, 4}, {5, 7, 2, 2}, {{{9, 5, 1, 6}, {11, 4, 1, 8}, {13, 5, 1, 6}}}, 0, 0, 0},
    {22, 3.5, {3, 4, 9, 3}, {9, 5, 1, 1}, {{{13, 3, 1, 5}, {15, 2, 1, 7}, {17, 3, 1, 5}}}, 7, 11.5, 17.5},
    {24, 4, {3, 4, 10, 3}, {10, 5, 1, 1}, {{{15, 3, 1, 5}, {17, 2, 1, 7}, {19, 3, 1, 5}}}, 7, 12.5, 19},
    {32, 5, {4, 6, 14, 4}, {14, 7, 2, 2}, {{{20, 5, 1, 6}, {23, 4, 1, 8}, {26, 5, 1, 6}}}, 10, 16.5, 25.5},
    {48, 7.5, {6, 9, 21, 6}, {21, 10, 4, 4}, {{{29, 8, 2, 8}, {33, 6, 2, 12}, {37, 8, 2, 8}}}, 15, 24.75, 38.25},
    {64, 10, {8, 12, 28, 8}, {28, 14, 4, 4}, {{{40, 10, 2, 12}, {46, 8, 2, 16}, {52, 10, 2, 12}}}, 20, 33, 51},
};

QRect scaled(const QRect &rect, int factor)
{
    return QRect(rect.topLeft() * factor, rect.size() * factor);
}

IconLayout layoutFor(int size)
{
    const auto exact = std::find_if(std::begin(Layouts), std::end(Layouts),
                                    [size](const IconLayout &l) { return l.size == size; });
    if (exact != std::end(Layouts))
        return *exact;
    const IconLayout &base = std::end(Layouts)[-1];
    Q_ASSERT(size % base.size == 0);
    const int factor = size / base.size;
    IconLayout layout = base;
    layout.size = size;
    layout.cornerRadius *= factor;
    layout.bar = scaled(base.bar, factor);
    layout.window = scaled(base.window, factor);
    for (QRect &stroke : layout.strokes)
        stroke = scaled(stroke, factor);
    layout.fontSize *= factor;
    layout.firstLine *= factor;
    layout.secondLine *= factor;
    return layout;
}

} // namespace

QImage paintIcon(int size, const QColor &around)
{
    const IconLayout layout = layoutFor(size);
    QImage icon(size, size, around.alpha() == 255 ? QImage::Format_RGB32
                                                  : QImage::Format_ARGB32_Premultiplied);
    icon.fill(around);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);

    // The tile, a little lighter at the top like a glossy button, in a dark frame one pixel wide
    // at 32 pixels and as much wider as the icon is larger.
    const qreal frame = std::max(1, size / 32);
    const QRectF tile(frame / 2, frame / 2, size - frame, size - frame);
    QLinearGradient blue(0, 0, 0, size);
    blue.setColorAt(0, QColor(52, 104, 214));
    blue.setColorAt(1, QColor(18, 48, 150));
    p.setPen(QPen(QColor(12, 32, 104), frame));
    p.setBrush(blue);
    p.drawRoundedRect(tile, layout.cornerRadius, layout.cornerRadius);

    p.setRenderHint(QPainter::Antialiasing, false);
    // A handset seen from the side: a white bar with its dark sending window near the right end,
    // and three upright strokes for what it sends; the middle stroke stands taller at each end,
    // like a wave front.
    const QColor white(250, 250, 250);
    p.fillRect(layout.bar, white);
    p.fillRect(layout.window, QColor(30, 30, 40));
    for (const QRect &stroke : layout.strokes)
        p.fillRect(stroke, white);

    if (layout.fontSize > 0) {
        const QFont letters = PaintKit::font(layout.fontSize, true);
        const QColor pale(206, 222, 255);
        const qreal middle = size / 2.0;
        PaintKit::drawCentredText(p, QPointF(middle, layout.firstLine), u"KAL"_s, letters, pale);
        PaintKit::drawCentredText(p, QPointF(middle, layout.secondLine), u"VEN"_s, letters, pale);
    }
    p.end();
    return icon;
}
