#include "console_painter.h"

#include "paint_kit.h"
#include "silhouette.h"
#include "ui/console_layout.h"
#include "ui/skin_pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using namespace Qt::StringLiterals;

namespace {

constexpr QColor EdgeColour(112, 114, 118);
constexpr QColor ScreenColour(51, 60, 65);

// The front ends at row 271; the base strip below it.
constexpr int FrontBottom = 271;

void paintCabinet(QPainter &p, const Silhouette &silhouette)
{
    const QPainterPath outline = silhouette.outlinePath();
    QPainterPath front;
    front.addRect(0, 0, 364, FrontBottom + 1);
    front = front.intersected(outline);
    QPainterPath base;
    base.addRect(0, FrontBottom + 1, 364, 20);
    base = base.intersected(outline);

    // Brushed silver, lit from above.
    QLinearGradient silver(0, 5, 0, FrontBottom);
    silver.setColorAt(0, QColor(218, 220, 223));
    silver.setColorAt(0.5, QColor(196, 198, 202));
    silver.setColorAt(1, QColor(168, 170, 174));
    p.setPen(Qt::NoPen);
    p.setBrush(silver);
    p.drawPath(front);

    // The front's rounded edge: light along the top and left, shade along the bottom and right.
    QLinearGradient edge(0, 0, 364, 283);
    edge.setColorAt(0, QColor(252, 252, 252));
    edge.setColorAt(0.5, QColor(196, 198, 202));
    edge.setColorAt(1, QColor(96, 98, 102));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(edge), 2.0));
    p.drawPath(front);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.0));
    p.drawRect(QRectF(8.5, 8.5, 346, FrontBottom - 12));

    // The stand: darker, in the shadow of the set.
    QLinearGradient stand(0, FrontBottom + 1, 0, 278);
    stand.setColorAt(0, QColor(78, 80, 84));
    stand.setColorAt(0.3, QColor(134, 136, 140));
    stand.setColorAt(1, QColor(98, 100, 104));
    p.setPen(Qt::NoPen);
    p.setBrush(stand);
    p.drawPath(base);
}

void paintScreen(QPainter &p)
{
    const QRect screen = ConsoleLayout::ScreenRect;

    // A recessed surround whose walls slope in towards the tube.
    const QRectF surround = QRectF(screen).adjusted(-10, -9, 10, 9);
    QLinearGradient wall(surround.topLeft(), surround.bottomLeft());
    wall.setColorAt(0, QColor(128, 130, 134));
    wall.setColorAt(0.06, QColor(160, 162, 166));
    wall.setColorAt(0.94, QColor(184, 186, 190));
    wall.setColorAt(1, QColor(228, 230, 232));
    p.setPen(Qt::NoPen);
    p.setBrush(wall);
    p.drawRoundedRect(surround, 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(90, 92, 96), 1.0));
    p.drawRoundedRect(surround.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(QPen(QColor(244, 244, 246), 1.0));
    p.drawLine(surround.bottomLeft() + QPointF(4, 0.5), surround.bottomRight() + QPointF(-4, 0.5));
    p.drawLine(surround.topRight() + QPointF(0.5, 4), surround.bottomRight() + QPointF(0.5, -4));

    // The thin black frame, two pixels round the screen.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(screen.adjusted(-2, -2, 2, 2), QColor(6, 6, 8));

    // The dark glass, a shade deeper towards its corners.
    p.fillRect(screen, ScreenColour);
    QRadialGradient depth(QRectF(screen).center(), screen.width() * 0.62);
    depth.setColorAt(0, QColor(0, 0, 0, 0));
    depth.setColorAt(0.6, QColor(0, 0, 0, 0));
    depth.setColorAt(1, QColor(0, 0, 0, 60));
    p.fillRect(screen, depth);
    p.restore();

    // A faint reflection of the room across the upper left of the glass.
    QPainterPath glare;
    glare.moveTo(screen.left(), screen.top());
    glare.lineTo(screen.left() + 110, screen.top());
    glare.quadTo(screen.left() + 40, screen.top() + 30, screen.left(), screen.top() + 70);
    glare.closeSubpath();
    QLinearGradient glareShade(screen.topLeft(), QPointF(screen.left() + 60, screen.top() + 40));
    glareShade.setColorAt(0, QColor(255, 255, 255, 22));
    glareShade.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(glareShade);
    p.setPen(Qt::NoPen);
    p.drawPath(glare);
}

void paintSpeakerPanel(QPainter &p, const QRectF &panel)
{
    QLinearGradient shade(panel.topLeft(), panel.topRight());
    shade.setColorAt(0, QColor(226, 228, 230));
    shade.setColorAt(0.5, QColor(214, 216, 219));
    shade.setColorAt(1, QColor(198, 200, 204));
    p.setPen(QPen(QColor(132, 134, 138), 1.0));
    p.setBrush(shade);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

    // Grille slots, each a dark cut with a lit lower lip, filled as whole rows of layout pixels so
    // that a denser picture keeps them crisp.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const int left = int(panel.left()) + 5;
    const int width = int(panel.right()) - 6 - left + 1;
    for (int y = int(panel.top()) + 7; y < panel.bottom() - 6; y += 4) {
        p.fillRect(QRect(left, y, width, 1), QColor(74, 76, 80));
        p.fillRect(QRect(left, y + 1, width, 1), QColor(246, 246, 248));
    }
    p.restore();
}

void paintControls(QPainter &p)
{
    // The mains switch: a small square rocker in a dark socket.
    const QRectF socket(20, 244, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 62, 66));
    p.drawRoundedRect(socket, 2, 2);
    QLinearGradient rocker(socket.topLeft(), socket.bottomLeft());
    rocker.setColorAt(0, QColor(236, 236, 238));
    rocker.setColorAt(1, QColor(150, 152, 156));
    p.setBrush(rocker);
    p.drawRoundedRect(socket.adjusted(2, 2, -2, -2), 1.5, 1.5);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.0));
    p.drawLine(QPointF(23, 246.5), QPointF(33, 246.5));

    // A row of small dark square buttons.
    for (int i = 0; i < 8; ++i) {
        const QRectF button(48 + i * 13, 248, 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawRect(button.translated(0.5, 1));
        QLinearGradient face(button.topLeft(), button.bottomLeft());
        face.setColorAt(0, QColor(86, 88, 92));
        face.setColorAt(1, QColor(40, 42, 46));
        p.setBrush(face);
        p.setPen(QPen(QColor(24, 24, 26), 1.0));
        p.drawRect(button.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // The maker's badge, bottom right.
    const QRectF badge(286, 248, 50, 10);
    QLinearGradient plate(badge.topLeft(), badge.bottomLeft());
    plate.setColorAt(0, QColor(70, 72, 76));
    plate.setColorAt(1, QColor(36, 38, 42));
    p.setPen(QPen(QColor(250, 250, 250, 180), 1.0));
    p.setBrush(plate);
    p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    QFont badgeFont = PaintKit::font(7, true, 87);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    PaintKit::drawCentredText(p, badge.center() + QPointF(0.5, 0), u"KALVENTO"_s, badgeFont,
                              QColor(222, 224, 226));
}

} // namespace

QImage paintConsole(qreal scale)
{
    const Silhouette silhouette = consoleSilhouette();
    return silhouette.paint(scale, SkinPictures::Background, EdgeColour.rgb(), [&](QPainter &p) {
        paintCabinet(p, silhouette);
        paintSpeakerPanel(p, QRectF(13, 20, 26, 212));
        paintSpeakerPanel(p, QRectF(324, 20, 26, 212));
        paintScreen(p);
        paintControls(p);
    });
}
