#pragma once
// Drawing helpers shared by the generator's pictures: the font, crisp legends, and keys that read
// as moulded plastic (drop shadow, rim, graded face, bevel light).

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

namespace PaintKit {

// Loads DejaVu Sans from its font files so the pictures never depend on what fontconfig would
// substitute; returns false when a file is missing.
bool loadFonts();

// DejaVu Sans at a pixel size, hinted and grey-scale anti-aliased, so small legends land on
// whole pixels. Stretch below 100 narrows it for legends that must fit a small key.
QFont font(int pixelSize, bool bold = false, int stretch = 100);

// The font as large as it must be to look the same on a painter scaled by scale, letter spacing
// included; sizes between whole pixels are set through the device's resolution.
QFont fontForScale(const QFont &font, qreal scale, const QPaintDevice *device);

// Draws text so that its capitals are centred on centre, snapped to whole device pixels. A
// painter scaled for a denser picture sets the text at the scaled font size, not scaled glyphs.
void drawCentredText(QPainter &painter, QPointF centre, const QString &text, const QFont &font,
                     const QColor &colour);

// The same, with a one-pixel dark shadow below, as legends printed on a grey key need to stand
// out from its lighter upper half.
void drawKeyLegend(QPainter &painter, QPointF centre, const QString &text, const QFont &font,
                   const QColor &colour = Qt::white);

struct KeyColours {
    QColor top;     // face colour at its top edge
    QColor bottom;  // face colour at its bottom edge
};

inline constexpr KeyColours GreyKey{QColor(156, 158, 162), QColor(92, 94, 98)};
inline constexpr KeyColours LightGreyKey{QColor(176, 178, 182), QColor(108, 110, 114)};
inline constexpr KeyColours RedKey{QColor(232, 86, 76), QColor(178, 42, 36)};

// A key whose face is the given shape: shadow on the body below it, a dark rim around it, a
// face graded from top to bottom, a light upper bevel and a darker lower edge.
void drawKey(QPainter &painter, const QPainterPath &face, const KeyColours &colours);

QPainterPath roundKeyShape(const QRectF &rect);
QPainterPath roundedKeyShape(const QRectF &rect, qreal radius);

} // namespace PaintKit
