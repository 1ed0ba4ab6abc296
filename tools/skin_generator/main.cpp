// skin_generator: draws Kalvento's pictures.
//
//   cmake --build build --target skin_generator
//   build/tools/skin_generator/skin_generator ui/pictures [--comparison <file.png>]
//
// writes into the given folder the skins handset, console, lamp_open and lamp_closed at every
// density of SkinPictures::Densities (handset.png, handset@1.5x.png, handset@2x.png, ...), the
// program's icon as icon_<size>.png and the tray icon as tray_<size>.png at the sizes
// SkinPictures lists. It then checks the skin outlines against the layout the program relies on,
// and that every denser drawing covers the outline as the window system scales it; it exits
// non-zero when one is off. With --comparison it also writes a picture setting the 96-dpi skins
// doubled beside the drawings made for twice that density. The pictures are committed; run this
// only to change them.

#include "console_painter.h"
#include "handset_painter.h"
#include "icon_painter.h"
#include "lamp_painter.h"
#include "paint_kit.h"
#include "png_file.h"
#include "ui/console_layout.h"
#include "ui/handset_layout.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

struct Skin {
    QString name;
    QSize size;  // in layout pixels
    std::function<QImage(qreal scale)> paint;
};

QString drawingFile(const QString &name, const SkinPictures::Density &density)
{
    return name + QLatin1StringView(density.suffix) + u".png"_s;
}

// Reads a written skin back and checks the bands the program will derive from it: their number,
// and every band the layout depends on. Prints what differs; returns whether all matched.
bool checkOutline(const QString &file, qsizetype expectedCount,
                  std::span<const SkinBand> expected, QTextStream &err)
{
    const QList<SkinBand> bands = skinBands(QImage(file), SkinPictures::Background);
    bool ok = true;
    if (bands.size() != expectedCount) {
        err << file << ": " << bands.size() << " bands, expected " << expectedCount << '\n';
        ok = false;
    }
    for (const SkinBand &band : expected) {
        if (!bands.contains(band)) {
            err << file << ": no band rows " << band.firstRow << '-' << band.lastRow << " columns "
                << band.firstColumn << '-' << band.lastColumn << '\n';
            ok = false;
        }
    }
    return ok;
}

// The outline in device pixels as a window system may scale it: Qt has rounded each rectangle's
// edges, and its position and size each on their own.
QList<QRegion> scaledOutlines(const QRegion &outline, qreal scale)
{
    QRegion edgesRounded;
    QRegion positionAndSizeRounded;
    for (const QRect &rect : outline) {
        edgesRounded += QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale,
                               rect.height() * scale).toRect();
        positionAndSizeRounded += QRect(QPoint(qRound(rect.x() * scale), qRound(rect.y() * scale)),
                                        QSize(qRound(rect.width() * scale),
                                              qRound(rect.height() * scale)));
    }
    return {edgesRounded, positionAndSizeRounded};
}

// Checks a denser drawing: its size, and that no pixel the scaled outline takes in shows the
// background. Prints what is off; returns whether all was right.
bool checkDenseDrawing(const QString &file, const Skin &skin, qreal scale, QTextStream &err)
{
    const QImage drawing(file);
    if (drawing.size() != SkinPictures::drawnSize(skin.size, scale)) {
        err << file << ": " << drawing.width() << 'x' << drawing.height() << " pixels\n";
        return false;
    }
    const QImage plain(QFileInfo(file).dir().filePath(skin.name + u".png"_s));
    const QRegion outline = skinRegion(skinBands(plain, SkinPictures::Background));
    for (const QRegion &scaled : scaledOutlines(outline, scale)) {
        for (const QRect &rect : scaled) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QRgb pixel =
                        drawing.valid(x, y) ? drawing.pixel(x, y) : SkinPictures::Background;
                    if ((pixel & 0xffffff) == (SkinPictures::Background & 0xffffff)) {
                        err << file << ": background at " << x << ',' << y
                            << " inside the outline\n";
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

bool checkLampCorners(const QString &file, QTextStream &err)
{
    const QImage lamp(file);
    const int right = lamp.width() - 1;
    const int bottom = lamp.height() - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        if (lamp.pixel(corner) != qRgb(255, 0, 255)) {
            err << file << ": corner " << corner.x() << ',' << corner.y() << " is not magenta\n";
            return false;
        }
    }
    return true;
}

// The top-right and bottom-right corners of the tray icon are transparent: one pixel at 32
// pixels and below, as many more as the icon is larger.
QImage withTrayCorners(const QImage &icon)
{
    QImage result = icon.convertToFormat(QImage::Format_ARGB32);
    const int corner = std::max(1, icon.width() / 32);
    const int right = icon.width() - corner;
    for (const int top : {0, icon.height() - corner}) {
        for (int y = top; y < top + corner; ++y) {
            for (int x = right; x < icon.width(); ++x)
                result.setPixel(x, y, 0);
        }
    }
    return result;
}

// A picture of each skin drawn at 96 dpi and shown doubled, beside the drawing made for twice
// the density, with a detail of the handset's keys enlarged once more, so the difference shows.
QImage comparison(const QImage &handset, const QImage &handset2x, const QImage &console,
                  const QImage &console2x)
{
    const auto doubled = [](const QImage &image) {
        return image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    const QRect keys(36, 180, 108, 100);  // the digit keys, in layout pixels
    const QImage keysDoubled = doubled(doubled(handset.copy(keys)));
    const QImage keysDrawn = doubled(handset2x.copy(QRect(keys.topLeft() * 2, keys.size() * 2)));

    constexpr int Gap = 24;
    constexpr int Caption = 28;
    const QList<std::pair<QImage, QImage>> rows{{doubled(handset), handset2x},
                                               {keysDoubled, keysDrawn},
                                               {doubled(console), console2x}};
    int width = 0;
    int height = Gap;
    for (const auto &[left, right] : rows) {
        width = std::max(width, left.width() + right.width() + 3 * Gap);
        height += Caption + left.height() + Gap;
    }
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(200, 200, 204));
    QPainter p(&sheet);
    const QFont captionFont = PaintKit::font(16, true);
    int top = Gap;
    for (const auto &[left, right] : rows) {
        const int rightX = 2 * Gap + left.width();
        PaintKit::drawCentredText(p, QPointF(Gap + left.width() / 2.0, top + Caption / 2.0),
                                  u"96 dpi drawing doubled"_s, captionFont, Qt::black);
        PaintKit::drawCentredText(p, QPointF(rightX + right.width() / 2.0, top + Caption / 2.0),
                                  u"drawn at 2x"_s, captionFont, Qt::black);
        p.drawImage(Gap, top + Caption, left);
        p.drawImage(rightX, top + Caption, right);
        top += Caption + left.height() + Gap;
    }
    p.end();
    return sheet;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing is shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.addPositionalArgument(u"folder"_s, u"where the pictures are written"_s);
    const QCommandLineOption comparisonOption(
        u"comparison"_s, u"also write the 96-dpi skins doubled beside the 2x drawings"_s, u"file"_s);
    parser.addOption(comparisonOption);
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        err << "usage: skin_generator <output folder> [--comparison <file.png>]\n";
        return 2;
    }
    const QDir out(parser.positionalArguments().constFirst());
    if (!out.exists() && !QDir().mkpath(out.path())) {
        err << "cannot create " << out.path() << '\n';
        return 1;
    }
    if (!PaintKit::loadFonts()) {
        err << "DejaVu Sans not found under /usr/share/fonts/truetype/dejavu\n";
        return 1;
    }

    const QList<Skin> skins{
        {u"handset"_s, HandsetLayout::PictureSize, paintHandset},
        {u"console"_s, ConsoleLayout::PictureSize, paintConsole},
        {u"lamp_open"_s, HandsetLayout::LampRect.size(),
         [](qreal scale) { return paintLamp(OpenLamp, scale); }},
        {u"lamp_closed"_s, HandsetLayout::LampRect.size(),
         [](qreal scale) { return paintLamp(ClosedLamp, scale); }},
    };
    for (const Skin &skin : skins) {
        for (const SkinPictures::Density &density : SkinPictures::Densities) {
            const QString file = drawingFile(skin.name, density);
            if (!PngFile::writeUnfiltered(skin.paint(density.ratio), out.filePath(file))) {
                err << "cannot write " << file << '\n';
                return 1;
            }
        }
    }

    // The program's icon has all four corners outside its tile transparent; the tray icon is the
    // same tile on white, which loses only its right-hand corners.
    QList<std::pair<QString, QImage>> icons;
    for (int size : SkinPictures::ApplicationIconSizes)
        icons.append({u"icon_%1.png"_s.arg(size), paintIcon(size, Qt::transparent)});
    for (int size : SkinPictures::TrayIconSizes)
        icons.append({u"tray_%1.png"_s.arg(size), withTrayCorners(paintIcon(size, Qt::white))});
    for (const auto &[file, icon] : icons) {
        if (!PngFile::writeUnfiltered(icon, out.filePath(file))) {
            err << "cannot write " << file << '\n';
            return 1;
        }
    }

    bool ok = checkOutline(out.filePath(u"handset.png"_s), HandsetLayout::OutlineBandCount,
                           HandsetLayout::OutlineBands, err);
    ok = checkOutline(out.filePath(u"console.png"_s), ConsoleLayout::OutlineBands.size(),
                      ConsoleLayout::OutlineBands, err)
         && ok;
    for (const Skin &skin : skins) {
        for (const SkinPictures::Density &density : SkinPictures::Densities) {
            const QString file = out.filePath(drawingFile(skin.name, density));
            if (skin.name.startsWith(u"lamp"))
                ok = checkLampCorners(file, err) && ok;
            else if (density.ratio != 1)
                ok = checkDenseDrawing(file, skin, density.ratio, err) && ok;
        }
    }

    if (parser.isSet(comparisonOption)) {
        // Qt reads "@2x" in a file name as a device pixel ratio of 2, which would halve it here.
        const auto read = [&](const char *file) {
            QImage image(out.filePath(QLatin1StringView(file)));
            image.setDevicePixelRatio(1);
            return image;
        };
        const QString file = parser.value(comparisonOption);
        if (!comparison(read("handset.png"), read("handset@2x.png"), read("console.png"),
                        read("console@2x.png"))
                 .save(file)) {
            err << "cannot write " << file << '\n';
            return 1;
        }
    }
    return ok ? 0 : 1;
}
