#include "handset_painter.h"

#include "paint_kit.h"
#include "silhouette.h"
#include "ui/handset_layout.h"
#include "ui/skin_pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace PaintKit;

namespace {

constexpr QColor EdgeColour(22, 22, 22);
constexpr QColor LabelColour(238, 238, 238);
constexpr QColor SymbolColour(240, 240, 240);

QRectF keyArea(int number)
{
    return QRectF(HandsetLayout::KeyAreas.at(number - 1));
}

QPointF keyCentre(int number)
{
    return keyArea(number).center();
}

// A round key's face is a circle as wide as the smaller side of its key area, centred in it.
QPainterPath roundFace(int number)
{
    const QRectF area = keyArea(number);
    const qreal d = std::min(area.width(), area.height());
    return roundKeyShape(QRectF(area.center().x() - d / 2, area.center().y() - d / 2, d, d)
                             .adjusted(0.5, 0.5, -0.5, -0.5));
}

QPainterPath rectFace(int number, qreal radius)
{
    return roundedKeyShape(keyArea(number).adjusted(0.5, 0.5, -0.5, -0.5), radius);
}

void paintBody(QPainter &p, const QPainterPath &outline)
{
    // Moulded plastic, rounded across: a little lighter left of the middle where the light falls,
    // darker towards both sides.
    QLinearGradient across(0, 0, 180, 0);
    across.setColorAt(0.0, QColor(20, 20, 20));
    across.setColorAt(0.10, QColor(32, 32, 32));
    across.setColorAt(0.33, QColor(38, 38, 38));
    across.setColorAt(0.62, QColor(36, 36, 36));
    across.setColorAt(0.90, QColor(27, 27, 27));
    across.setColorAt(1.0, QColor(16, 16, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(across);
    p.drawPath(outline);

    // The head is a shallow dome; its crown catches more light than the flat body below.
    QRadialGradient dome(QPointF(78, 58), 80);
    dome.setColorAt(0, QColor(255, 255, 255, 16));
    dome.setColorAt(0.7, QColor(255, 255, 255, 6));
    dome.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(dome);
    p.drawPath(outline);

    // The rim: lit along the upper left, in shade along the lower right.
    QLinearGradient rim(10, 0, 170, 405);
    rim.setColorAt(0.0, QColor(128, 128, 128));
    rim.setColorAt(0.3, QColor(78, 78, 78));
    rim.setColorAt(0.65, QColor(50, 50, 50));
    rim.setColorAt(1.0, QColor(14, 14, 14));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 3.0));
    p.drawPath(outline);
}

// The logo's outline letters, as skeletons one pixel thick: a ring of white pixels drawn round a
// skeleton gives outline lettering that stays crisp at eight pixels high, where any font outline
// would blur.
struct SkeletonGlyph {
    QChar letter;
    const char *rows[6];
};

constexpr SkeletonGlyph LogoGlyphs[] = {
    {u'K', {"X..X", "X.X.", "XX..", "X.X.", "X..X", "X..X"}},
    {u'A', {".XX.", "X..X", "X..X", "XXXX", "X..X", "X..X"}},
    {u'L', {"X..", "X..", "X..", "X..", "X..", "XXX"}},
    {u'V', {"X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."}},
    {u'E', {"XXX", "X..", "XXX", "X..", "X..", "XXX"}},
    {u'N', {"X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X"}},
    {u'T', {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X.."}},
    {u'O', {".XX.", "X..X", "X..X", "X..X", "X..X", ".XX."}},
};

constexpr QRgb SkeletonColour = qRgb(12, 12, 12);
constexpr QRgb RingColour = qRgb(238, 238, 238);

// Paints text in outline letters whose skeletons start at topLeft (the ring reaches one pixel
// further out); neighbouring letters keep one dark pixel between their rings. At the layout's
// own density the letters are set pixel by pixel; a denser picture draws the same skeletons as
// strokes, which its finer pixels can follow round the diagonals.
void paintOutlineText(QPainter &p, QPoint topLeft, const QString &text)
{
    // The skeletons on a grid with a one-pixel margin all round for the ring.
    constexpr int GridHeight = 8;
    QList<QPoint> skeleton;
    int x = 1;
    for (QChar c : text) {
        const auto glyph = std::find_if(std::begin(LogoGlyphs), std::end(LogoGlyphs),
                                        [c](const SkeletonGlyph &g) { return g.letter == c; });
        Q_ASSERT(glyph != std::end(LogoGlyphs));
        const int width = int(qstrlen(glyph->rows[0]));
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < width; ++col) {
                if (glyph->rows[row][col] == 'X')
                    skeleton.append(QPoint(x + col, 1 + row));
            }
        }
        x += width + 3;  // its ring, one dark pixel, the next letter's ring
    }
    const int gridWidth = x - 2;
    const auto isSkeleton = [&](int gx, int gy) { return skeleton.contains(QPoint(gx, gy)); };
    const QPoint gridOrigin = topLeft - QPoint(1, 1);

    if (!p.transform().isIdentity()) {
        // Each skeleton pixel joined to its neighbours, through the pixels' centres; a diagonal
        // step only where no straight one turns the same corner.
        QPainterPath strokes;
        for (const QPoint pixel : skeleton) {
            const QPointF centre = QPointF(gridOrigin + pixel) + QPointF(0.5, 0.5);
            const auto joinTo = [&](QPoint step) {
                strokes.moveTo(centre);
                strokes.lineTo(centre + QPointF(step));
            };
            for (const QPoint step : {QPoint(1, 0), QPoint(0, 1)}) {
                if (isSkeleton(pixel.x() + step.x(), pixel.y() + step.y()))
                    joinTo(step);
            }
            for (const QPoint step : {QPoint(1, 1), QPoint(-1, 1)}) {
                if (isSkeleton(pixel.x() + step.x(), pixel.y() + step.y())
                    && !isSkeleton(pixel.x() + step.x(), pixel.y())
                    && !isSkeleton(pixel.x(), pixel.y() + step.y())) {
                    joinTo(step);
                }
            }
        }
        p.save();
        p.setBrush(Qt::NoBrush);
        // The ring is the skeleton's pixel widened by one pixel each side, its corners rounded.
        p.setPen(QPen(QColor(RingColour), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(strokes);
        p.setPen(QPen(QColor(SkeletonColour), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPath(strokes);
        p.restore();
        return;
    }

    QImage lettering(gridWidth, GridHeight, QImage::Format_ARGB32_Premultiplied);
    lettering.fill(Qt::transparent);
    for (int gy = 0; gy < GridHeight; ++gy) {
        for (int gx = 0; gx < gridWidth; ++gx) {
            if (isSkeleton(gx, gy)) {
                lettering.setPixel(gx, gy, SkeletonColour);
                continue;
            }
            // Only the four straight neighbours count, which rounds the ring's corners.
            if (isSkeleton(gx - 1, gy) || isSkeleton(gx + 1, gy) || isSkeleton(gx, gy - 1)
                || isSkeleton(gx, gy + 1)) {
                lettering.setPixel(gx, gy, RingColour);
            }
        }
    }
    p.drawImage(gridOrigin, lettering);
}

void paintLogo(QPainter &p)
{
    // Upper line: outline letters, rows 21-28, columns 54-109.
    paintOutlineText(p, QPoint(55, 22), u"KALVENTO"_s);

    // Lower line: dark letters on a white plate, rows 33-43, columns 64-139.
    const QRectF plate(64, 33, 76, 11);
    QLinearGradient plateShade(plate.topLeft(), plate.bottomLeft());
    plateShade.setColorAt(0, QColor(250, 250, 248));
    plateShade.setColorAt(1, QColor(214, 214, 210));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(plateShade);
    p.drawRoundedRect(plate, 2, 2);
    p.restore();
    QFont plateFont = font(9, true);
    plateFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
    drawCentredText(p, plate.center() + QPointF(1, 0), u"REMOTE"_s, plateFont, QColor(28, 28, 30));
}

// Draws a key symbol twice: a translucent shadow one pixel lower, then the symbol itself, so it
// stands out on both the light and the dark half of the key. draw paints in the colour given,
// around the centre given.
void paintSymbol(QPainter &p, QPointF centre,
                 const std::function<void(QPointF centre, const QColor &colour)> &draw,
                 const QColor &colour = SymbolColour, const QColor &shadow = QColor(0, 0, 0, 100))
{
    p.save();
    draw(centre + QPointF(0, 1), shadow);
    p.restore();
    p.save();
    draw(centre, colour);
    p.restore();
}

// A small solid triangle, pointing right before rotation.
void paintArrow(QPainter &p, QPointF centre, qreal angle)
{
    QPolygonF triangle;
    triangle << QPointF(3, 0) << QPointF(-2, -3.5) << QPointF(-2, 3.5);
    QTransform placement;
    placement.rotate(angle);
    triangle = placement.map(triangle);
    paintSymbol(p, centre, [&](QPointF c, const QColor &colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(triangle.translated(c));
    });
}

void paintHeadKeys(QPainter &p)
{
    const QFont wordFont = font(8, true);
    drawCentredText(p, QPointF(keyCentre(11).x(), 65), u"INFO"_s, wordFont, LabelColour);
    drawCentredText(p, QPointF(keyCentre(12).x(), 65), u"PROGR"_s, wordFont, LabelColour);

    for (int n : {11, 12}) {
        drawKey(p, roundFace(n), GreyKey);
        // A shallow dish in the middle of the large keys, for the thumb.
        const QPointF c = keyCentre(n);
        QRadialGradient dish(c + QPointF(0, 2), 10);
        dish.setColorAt(0, QColor(0, 0, 0, 28));
        dish.setColorAt(0.8, QColor(0, 0, 0, 10));
        dish.setColorAt(1, QColor(255, 255, 255, 28));
        p.setPen(Qt::NoPen);
        p.setBrush(dish);
        p.drawEllipse(c, 10, 10);
    }

    // The cursor cross sits in a recessed round well.
    const QPointF wellCentre = keyCentre(13);
    QRadialGradient well(wellCentre, 44);
    well.setColorAt(0, QColor(0, 0, 0, 60));
    well.setColorAt(0.9, QColor(0, 0, 0, 50));
    well.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(well);
    p.drawEllipse(wellCentre, 44, 44);
    QLinearGradient wellRim(wellCentre - QPointF(30, 30), wellCentre + QPointF(30, 30));
    wellRim.setColorAt(0, QColor(0, 0, 0, 90));
    wellRim.setColorAt(1, QColor(255, 255, 255, 40));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(wellRim), 1.0));
    p.drawEllipse(wellCentre, 43.5, 43.5);

    for (int n = 13; n <= 17; ++n)
        drawKey(p, rectFace(n, 4), GreyKey);
    drawKeyLegend(p, keyCentre(13), u"OK"_s, font(9, true));
    paintArrow(p, keyCentre(14), -90);
    paintArrow(p, keyCentre(15), 90);
    paintArrow(p, keyCentre(16), 180);
    paintArrow(p, keyCentre(17), 0);
}

void paintDigitPad(QPainter &p)
{
    const QFont labelFont = font(8, true, 87);
    const QFont digitFont = font(12, true);
    const QString labels[] = {u"PN"_s, u"WT"_s, u"ŚR"_s, u"CZ"_s, u"PT"_s, u"SO"_s,
                              u"ND"_s, u"DZIEŃ"_s, u"NOC"_s};
    for (int n = 1; n <= 9; ++n) {
        const QRectF area = keyArea(n);
        drawCentredText(p, QPointF(area.center().x(), area.top() - 6), labels[n - 1], labelFont,
                        LabelColour);
        drawKey(p, roundFace(n), GreyKey);
        drawKeyLegend(p, area.center(), QString::number(n), digitFont);
    }

    const QRectF zero = keyArea(10);
    drawCentredText(p, QPointF(zero.center().x(), 279), u"WIECZÓR"_s, labelFont, LabelColour);
    drawKey(p, roundFace(10), GreyKey);
    drawKeyLegend(p, zero.center(), u"0"_s, digitFont);

    // The cross key: an X broken at its middle around a dot.
    drawCentredText(p, QPointF(keyCentre(18).x(), 279), u"TWOJE"_s, labelFont, LabelColour);
    drawKey(p, rectFace(18, 4), GreyKey);
    paintSymbol(p, keyCentre(18), [&](QPointF c, const QColor &colour) {
        p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        for (const QPointF d : {QPointF(1, 1), QPointF(1, -1), QPointF(-1, 1), QPointF(-1, -1)})
            p.drawLine(c + d * 2.2, c + d * 4.6);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, 1.3, 1.3);
    });

    // Dot followed by an arrow pointing right.
    drawKey(p, rectFace(19, 4), GreyKey);
    paintSymbol(p, keyCentre(19), [&](QPointF c, const QColor &colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c + QPointF(-5.5, 0), 1.6, 1.6);
        p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c + QPointF(-2, 0), c + QPointF(3, 0));
        p.setPen(Qt::NoPen);
        QPolygonF head;
        head << c + QPointF(6.5, 0) << c + QPointF(2.5, -3) << c + QPointF(2.5, 3);
        p.drawPolygon(head);
    });
}

void paintGroove(QPainter &p, const Silhouette &silhouette)
{
    // Rows 308-310 across the whole body: a shaded upper wall, a dark floor, a lit lower wall.
    // Filled as whole rows of layout pixels, so a denser picture keeps them crisp.
    const QColor walls[] = {QColor(12, 12, 12), QColor(4, 4, 4), QColor(66, 66, 66)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 3; ++i) {
        const RowSpan span = silhouette.row(308 + i);
        p.fillRect(QRect(span.left, 308 + i, span.right - span.left + 1, 1), walls[i]);
    }
    p.restore();
}

void paintLowerKeys(QPainter &p)
{
    const QFont keyFont = font(7, true, 87);
    drawKey(p, rectFace(20, 4), GreyKey);
    drawKeyLegend(p, keyCentre(20), u"SERW"_s, keyFont);
    drawKey(p, rectFace(21, 4), GreyKey);
    drawKeyLegend(p, keyCentre(21), u"MENU"_s, keyFont);

    // The plus sits on whole pixels (the key's middle falls between two columns).
    drawKey(p, rectFace(22, 4), GreyKey);
    paintSymbol(p, keyCentre(22) + QPointF(0.5, 0), [&](QPointF c, const QColor &colour) {
        p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
    });

    const QFont letterFont = font(9, true);
    const QString letters[] = {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s};
    for (int n = 23; n <= 27; ++n) {
        drawKey(p, roundFace(n), LightGreyKey);
        drawKeyLegend(p, keyCentre(n), letters[n - 23], letterFont);
    }

    // Loudspeaker with its sound, struck through: mute. The stroke cuts a gap through the symbol
    // so that it reads as crossed out rather than as part of the drawing.
    drawKey(p, rectFace(28, 4), GreyKey);
    const QPointF mute = keyCentre(28);
    QPainterPath strike;
    strike.moveTo(mute + QPointF(-6.5, 6));
    strike.lineTo(mute + QPointF(6.5, -6));
    QPainterPathStroker gapStroker;
    gapStroker.setWidth(3.0);
    p.save();
    p.setClipPath(rectFace(28, 4).subtracted(gapStroker.createStroke(strike)));
    paintSymbol(p, mute, [&](QPointF c, const QColor &colour) {
        QPolygonF speaker;
        speaker << c + QPointF(-7, -2) << c + QPointF(-4, -2) << c + QPointF(-0.5, -5.5)
                << c + QPointF(-0.5, 5.5) << c + QPointF(-4, 2) << c + QPointF(-7, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(speaker);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(QRectF(c.x() - 3.5, c.y() - 3.5, 7, 7), -55 * 16, 110 * 16);
        p.drawArc(QRectF(c.x() - 6.5, c.y() - 6.5, 13, 13), -45 * 16, 90 * 16);
    });
    p.restore();
    p.setPen(QPen(SymbolColour, 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(strike);

    drawKey(p, rectFace(29, 4), GreyKey);
    // Six letters on a key made for four: drawn a pixel tighter than the font sets them.
    QFont tightFont = keyFont;
    tightFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    drawKeyLegend(p, keyCentre(29), u"TV/SAT"_s, tightFont);

    // The power key: red, with the usual broken ring and bar.
    drawKey(p, rectFace(30, 4), RedKey);
    const auto powerSymbol = [&](QPointF c, const QColor &colour) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(c.x() - 4, c.y() - 4, 8, 8), 120 * 16, 300 * 16);
        p.drawLine(c + QPointF(0, -5), c + QPointF(0, -0.5));
    };
    paintSymbol(p, keyCentre(30) + QPointF(0, 0.5), powerSymbol, QColor(255, 232, 226),
                QColor(90, 10, 5, 110));
}

} // namespace

QImage paintHandset(qreal scale)
{
    const Silhouette silhouette = handsetSilhouette();
    return silhouette.paint(scale, SkinPictures::Background, EdgeColour.rgb(), [&](QPainter &p) {
        paintBody(p, silhouette.outlinePath());
        paintLogo(p);
        paintHeadKeys(p);
        paintDigitPad(p);
        paintGroove(p, silhouette);
        paintLowerKeys(p);
    });
}
