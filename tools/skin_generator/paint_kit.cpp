#include "paint_kit.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace PaintKit {

namespace {

// The family name under which the font files were registered.
QString s_family;

} // namespace

bool loadFonts()
{
    // The condensed cuts belong to the same family and are chosen through the font's stretch.
    const QString folder = u"/usr/share/fonts/truetype/dejavu/"_s;
    for (const QString &file : {u"DejaVuSans.ttf"_s, u"DejaVuSans-Bold.ttf"_s,
                                u"DejaVuSansCondensed.ttf"_s, u"DejaVuSansCondensed-Bold.ttf"_s}) {
        const int id = QFontDatabase::addApplicationFont(folder + file);
        if (id < 0)
            return false;
        if (s_family.isEmpty())
            s_family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return !s_family.isEmpty();
}

QFont font(int pixelSize, bool bold, int stretch)
{
    QFont f(s_family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStretch(stretch);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias
                                            | QFont::NoFontMerging));
    return f;
}

QFont fontForScale(const QFont &font, qreal scale, const QPaintDevice *device)
{
    if (scale == 1)
        return font;
    QFont scaled = font;
    const qreal size = font.pixelSize() * scale;
    if (size == std::floor(size))
        scaled.setPixelSize(int(size));
    else
        scaled.setPointSizeF(size * 72 / device->logicalDpiY());  // the only way to half a pixel
    if (font.letterSpacingType() == QFont::AbsoluteSpacing)
        scaled.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * scale);
    return scaled;
}

void drawCentredText(QPainter &painter, QPointF centre, const QString &text, const QFont &font,
                     const QColor &colour)
{
    // Set in device pixels at a font size scaled to the painter's scale, so the letters are hinted
    // for the density they are drawn at and snapped to its pixels, not scaled after hinting.
    const QTransform toDevice = painter.transform();
    const QFont deviceFont = fontForScale(font, toDevice.m11(), painter.device());
    const QPointF deviceCentre = toDevice.map(centre);
    const QFontMetricsF metrics(deviceFont, painter.device());
    const QRectF ink = metrics.tightBoundingRect(text);
    // Centre on the capitals, not on the ink, so accents above a label do not push it down.
    const int x = int(std::lround(deviceCentre.x() - ink.left() - ink.width() / 2));
    const int baseline = int(std::lround(deviceCentre.y() + metrics.capHeight() / 2));
    painter.save();
    painter.resetTransform();
    painter.setFont(deviceFont);
    painter.setPen(colour);
    painter.drawText(QPoint(x, baseline), text);
    painter.restore();
}

void drawKeyLegend(QPainter &painter, QPointF centre, const QString &text, const QFont &font,
                   const QColor &colour)
{
    drawCentredText(painter, centre + QPointF(0, 1), text, font, QColor(0, 0, 0, 110));
    drawCentredText(painter, centre, text, font, colour);
}

void drawKey(QPainter &painter, const QPainterPath &face, const KeyColours &colours)
{
    const QRectF box = face.boundingRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // A soft shadow falling down and slightly right onto the body.
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawPath(face.translated(0.6, 2.2));
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawPath(face.translated(0.3, 1.2));

    // The gap around the key, where the body's opening shows dark.
    painter.setPen(QPen(QColor(8, 8, 8, 200), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(face);

    QLinearGradient faceGradient(box.topLeft(), box.bottomLeft());
    faceGradient.setColorAt(0, colours.top);
    faceGradient.setColorAt(0.55, QColor::fromRgbF(
        (colours.top.redF() + colours.bottom.redF()) / 2,
        (colours.top.greenF() + colours.bottom.greenF()) / 2,
        (colours.top.blueF() + colours.bottom.blueF()) / 2));
    faceGradient.setColorAt(1, colours.bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceGradient);
    painter.drawPath(face);

    // Light catches the upper rim, the lower rim turns away from it.
    painter.setClipPath(face, Qt::IntersectClip);
    QLinearGradient bevel(box.topLeft(), box.bottomLeft());
    bevel.setColorAt(0, QColor(255, 255, 255, 150));
    bevel.setColorAt(0.45, QColor(255, 255, 255, 0));
    bevel.setColorAt(0.6, QColor(0, 0, 0, 0));
    bevel.setColorAt(1, QColor(0, 0, 0, 120));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(bevel), 2.0));
    painter.drawPath(face);
    painter.restore();
}

QPainterPath roundKeyShape(const QRectF &rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath roundedKeyShape(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace PaintKit
