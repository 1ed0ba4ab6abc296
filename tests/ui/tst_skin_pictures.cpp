// The committed pictures against the layout the windows rely on: formats and densities, outlines,
// key areas, lamps and the icon sets; which drawing a picture gives for a density; and the outline
// rule itself on small made-up pictures.

#include "image_compare.h"
#include "ui/console_layout.h"
#include "ui/handset_layout.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Lets SkinBand be a test data column, so it can be used with addColumn and QFETCH.
Q_DECLARE_METATYPE(SkinBand)

// Lets QCOMPARE print a band that differs.
char *toString(const SkinBand &band)
{
    // QTest::toString returns a new char array, which the test library deletes after printing it.
    return QTest::toString(u"rows %1-%2 columns %3-%4"_s.arg(band.firstRow).arg(band.lastRow)
                               .arg(band.firstColumn).arg(band.lastColumn));
}

namespace {

// The colour of the lamp drawings' corners, the pixels the handset does not paint.
constexpr QRgb Magenta = qRgb(255, 0, 255);

bool isBackground(QRgb pixel)
{
    // Only the low 24 bits are compared, so alpha is ignored. An RGB32 pixel, whose alpha byte is
    // 0xff, and an ARGB32 pixel of the same colour both count as background.
    return (pixel & 0xffffff) == (SkinPictures::Background & 0xffffff);
}

QByteArray resourceBytes(const QString &path)
{
    // Reads the raw stored bytes through QFile, so resource paths work. A file that cannot be
    // opened gives an empty array, which then fails the PNG signature check.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QList<SkinBand> &handsetBands()
{
    // Computed on the first call and shared by every later case, so the handset picture is scanned
    // only once.
    static const QList<SkinBand> bands =
        skinBands(SkinPictures::handset().image(), SkinPictures::Background);
    return bands;
}

const QRegion &handsetRegion()
{
    // Built once from the shared bands, like handsetBands.
    static const QRegion region = skinRegion(handsetBands());
    return region;
}

// Body colour is a dark neutral grey, nowhere near the background.
bool isBodyColour(QRgb pixel)
{
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    // All channels between 20 and 60 and no more than 6 apart. (30, 34, 36) passes; the screen's
    // (51, 60, 65) fails, because 65 is above 60.
    return std::max({r, g, b}) <= 60 && std::min({r, g, b}) >= 20
           && std::max({r, g, b}) - std::min({r, g, b}) <= 6;
}

QString densityName(const SkinPictures::Density &density)
{
    // The 1x density is named "1x"; every other density is named by its suffix without the first
    // character, and that name labels the data rows.
    return density.ratio == 1 ? u"1x"_s : QString::fromLatin1(density.suffix).mid(1);
}

// A picture drawn in one flat colour at each density, to tell which drawing an image comes from.
SkinPicture flatPicture(QSize size, const QList<std::pair<qreal, QRgb>> &drawings)
{
    QList<QImage> images;
    for (const auto &[ratio, colour] : drawings) {
        // Each drawing is sized by drawnSize for its ratio and carries that ratio, which is all
        // SkinPicture has to tell the drawings apart. drawingForDensity passes them out of order.
        QImage image(SkinPictures::drawnSize(size, ratio), QImage::Format_RGB32);
        image.fill(colour);
        image.setDevicePixelRatio(ratio);
        images.append(image);
    }
    return SkinPicture(images);
}

// Every pixel of a lamp drawing is the corner magenta or the lamp's own: none mixes the two.
bool mixedWithMagenta(QRgb pixel)
{
    // Not exact magenta, but red and blue both more than 60 above green: the tint of a smoothed
    // edge between magenta and a lamp colour. (200, 40, 180) counts; the green lens (39, 238, 0)
    // does not.
    return pixel != Magenta && qRed(pixel) > qGreen(pixel) + 60 && qBlue(pixel) > qGreen(pixel) + 60;
}

} // namespace

class TestSkinPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictureFiles_data();
    void pictureFiles();
    void backgroundAroundDevice_data();
    void backgroundAroundDevice();
    void handsetBand_data();
    void handsetBand();
    void handsetOutline();
    void consoleOutline();
    void consoleScreen();
    void keyArea_data();
    void keyArea();
    void keyAreasApart();
    void lampSpot();
    void lamp_data();
    void lamp();
    void lampAtEveryDensity_data();
    void lampAtEveryDensity();
    void drawingForDensity_data();
    void drawingForDensity();
    void drawnSize_data();
    void drawnSize();
    void pictureOfOneImage();
    void iconSet_data();
    void iconSet();
    void iconForDenseScreen_data();
    void iconForDenseScreen();
    void iconDesigns();
    void bandRule_data();
    void bandRule();
    void regionFromBands();
};

void TestSkinPictures::pictureFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("size");
    // Each entry holds a resource name, its picture and the size the layout gives it.
    const std::tuple<const char *, SkinPicture, QSize> skins[] = {
        {"handset", SkinPictures::handset(), HandsetLayout::PictureSize},
        {"console", SkinPictures::console(), ConsoleLayout::PictureSize},
        {"lamp_open", SkinPictures::openLamp(), HandsetLayout::LampRect.size()},
        {"lamp_closed", SkinPictures::closedLamp(), HandsetLayout::LampRect.size()},
    };
    for (const auto &[name, picture, layoutSize] : skins) {
        // Checked in the data function, once for each picture before its rows exist: the picture
        // fits the layout, and it has exactly the 1, 1.5 and 2 drawings.
        QCOMPARE(picture.size(), layoutSize);
        QCOMPARE(picture.ratios(), (QList<qreal>{1.0, 1.5, 2.0}));
        for (const SkinPictures::Density &density : SkinPictures::Densities) {
            // One row per picture and density, named for example "handset 1x", with the path made
            // from the name and the density's suffix.
            QTest::addRow("%s %s", name, qPrintable(densityName(density)))
                << u":/pictures/%1%2.png"_s.arg(QLatin1StringView(name),
                                                QLatin1StringView(density.suffix))
                << picture.image(density.ratio) << density.ratio
                << SkinPictures::drawnSize(layoutSize, density.ratio);
        }
    }
}

void TestSkinPictures::pictureFiles()
{
    QFETCH(QString, path);
    QFETCH(QImage, picture);
    QFETCH(qreal, ratio);
    QFETCH(QSize, size);

    // The drawing for this density has drawnSize pixels and reports the density as its ratio.
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.devicePixelRatio(), ratio);
    QVERIFY(!picture.hasAlphaChannel());
    // The drawing must equal the PNG file itself, so nothing is converted or scaled when it is
    // loaded.
    QImage file(path, "PNG");
    file.setDevicePixelRatio(ratio);
    QCOMPARE(picture, file);

    // 24 bits per pixel as stored: PNG colour type 2 (RGB, no alpha, no palette), 8 bits a sample.
    const QByteArray png = resourceBytes(path);
    // The eight-byte PNG signature.
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The first chunk, after its four-byte length at offset 8, must be IHDR.
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    // Width at offset 16 and height at offset 20, both big-endian.
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(size.width()));
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(size.height()));
    // Byte 24 is the bit depth and byte 25 the colour type.
    QCOMPARE(int(png.at(24)), 8);
    QCOMPARE(int(png.at(25)), 2);
}

void TestSkinPictures::backgroundAroundDevice_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRect>("device");  // everything outside this rectangle is background
    // QRect(0, 1, 179, 397) spans columns 0-178 and rows 1-397 of the handset.
    QTest::newRow("handset") << SkinPictures::handset().image() << QRect(0, 1, 179, 397);
    QTest::newRow("console") << SkinPictures::console().image() << QRect(5, 5, 353, 273);
}

void TestSkinPictures::backgroundAroundDevice()
{
    QFETCH(QImage, picture);
    QFETCH(QRect, device);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Scans every pixel and fails at the first pixel that is not background outside the
            // rectangle, giving its position.
            if (!device.contains(x, y) && !isBackground(picture.pixel(x, y)))
                QFAIL(qPrintable(u"pixel %1,%2 is not background"_s.arg(x).arg(y)));
        }
    }
    QVERIFY(isBackground(picture.pixel(0, 0)));
    QVERIFY(isBackground(picture.pixel(picture.width() - 1, picture.height() - 1)));
}

void TestSkinPictures::handsetBand_data()
{
    QTest::addColumn<SkinBand>("band");
    // One row for each band the layout lists, named by its row span.
    for (const SkinBand &band : HandsetLayout::OutlineBands)
        QTest::addRow("rows %d-%d", band.firstRow, band.lastRow) << band;
}

void TestSkinPictures::handsetBand()
{
    QFETCH(SkinBand, band);
    const QList<SkinBand> &bands = handsetBands();
    // Finds the computed band that covers the listed band's first row. That band must then start
    // on that row and match it in all four edges.
    const auto found = std::find_if(bands.cbegin(), bands.cend(), [&](const SkinBand &b) {
        return b.firstRow <= band.firstRow && b.lastRow >= band.firstRow;
    });
    QVERIFY2(found != bands.cend(), "no band holds the first row");
    QCOMPARE(found->firstRow, band.firstRow);
    QCOMPARE(found->lastRow, band.lastRow);
    QCOMPARE(found->firstColumn, band.firstColumn);
    QCOMPARE(found->lastColumn, band.lastColumn);
}

void TestSkinPictures::handsetOutline()
{
    // Equal counts, so the picture yields no band that the layout does not list.
    QCOMPARE(handsetBands().size(), HandsetLayout::OutlineBandCount);
    // The bounding rectangle starts at column 1, while the device starts at column 0, because the
    // rule drops each row's leftmost painted pixel.
    QCOMPARE(handsetRegion().boundingRect(), QRect(QPoint(1, 1), QPoint(178, 397)));
    // Outside the outline by the rule's leftmost pixel, and below the rounded bottom.
    QVERIFY(!handsetRegion().contains(QPoint(0, 80)));
    QVERIFY(!handsetRegion().contains(QPoint(90, 398)));
}

void TestSkinPictures::consoleOutline()
{
    // Unlike the handset, the console's bands are compared as one whole list.
    const QList<SkinBand> expected(ConsoleLayout::OutlineBands.begin(),
                                   ConsoleLayout::OutlineBands.end());
    const QList<SkinBand> bands =
        skinBands(SkinPictures::console().image(), SkinPictures::Background);
    QCOMPARE(bands, expected);
    // The device rectangle (5, 5, 353, 273) spans columns 5-357. The region starts at column 6,
    // again without the leftmost painted pixel.
    QCOMPARE(skinRegion(bands).boundingRect(), QRect(QPoint(6, 5), QPoint(357, 277)));
}

void TestSkinPictures::consoleScreen()
{
    // The text area covers exactly the dark screen, inside a black frame.
    const QImage console = SkinPictures::console().image();
    const QRect screen = ConsoleLayout::ScreenRect;
    // The screen's middle has this exact colour.
    QCOMPARE(console.pixel(screen.center()), qRgb(51, 60, 65));
    for (const QPoint corner : {screen.topLeft(), screen.topRight(), screen.bottomLeft(),
                                screen.bottomRight()}) {
        // Each corner of the text area is still dark, under grey 70.
        QVERIFY(qGray(console.pixel(corner)) < 70);
    }
    for (const QPoint outside :
         {screen.topLeft() - QPoint(1, 1), screen.bottomRight() + QPoint(1, 1)})
        QVERIFY(qGray(console.pixel(outside)) < 20);
}

void TestSkinPictures::keyArea_data()
{
    QTest::addColumn<QRect>("area");
    // Rows are named CoolButton1 onward; row i + 1 is the area of Form1's button of that number.
    for (int i = 0; i < HandsetLayout::KeyAreaCount; ++i)
        QTest::addRow("CoolButton%d", i + 1) << HandsetLayout::KeyAreas.at(i);
}

void TestSkinPictures::keyArea()
{
    QFETCH(QRect, area);
    const QImage handset = SkinPictures::handset().image();
    // Four corners and the middle must each lie inside the outline and on painted pixels.
    for (const QPoint point : {area.topLeft(), area.topRight(), area.bottomLeft(),
                               area.bottomRight(), area.center()}) {
        const QString where = u"%1,%2"_s.arg(point.x()).arg(point.y());
        QVERIFY2(handsetRegion().contains(point), qPrintable(where));
        QVERIFY2(!isBackground(handset.pixel(point)), qPrintable(where));
    }
    // The whole rectangle lies inside the outline, not just the five points tested.
    QVERIFY(handsetRegion().intersected(area) == QRegion(area));
    // A key's face lies under the middle of its area: lighter than the near-black body.
    QVERIFY(qGray(handset.pixel(area.center())) > 70);
}

void TestSkinPictures::keyAreasApart()
{
    const auto &areas = HandsetLayout::KeyAreas;
    // No area overlaps the lamp or another area, so a point falls in one key at most. A failure
    // names both areas with numbers counted from 1.
    for (size_t i = 0; i < areas.size(); ++i) {
        QVERIFY(!areas[i].intersects(HandsetLayout::LampRect));
        for (size_t j = i + 1; j < areas.size(); ++j)
            QVERIFY2(!areas[i].intersects(areas[j]),
                     qPrintable(u"%1 and %2"_s.arg(i + 1).arg(j + 1)));
    }
}

void TestSkinPictures::lampSpot()
{
    // Where the lamps draw (all but their magenta corners) the handset shows plain body colour,
    // inside the outline; the lamps' corners show the same body through them.
    const QImage handset = SkinPictures::handset().image();
    const QImage lamp = SkinPictures::closedLamp().image();
    const QRect square = HandsetLayout::LampRect;
    // The lamp square lies wholly inside the outline.
    QVERIFY(handsetRegion().intersected(square) == QRegion(square));
    // Every pixel under the square is body colour, so the lamps' magenta corners show body through
    // them.
    for (int y = 0; y < square.height(); ++y) {
        for (int x = 0; x < square.width(); ++x) {
            const QPoint at = square.topLeft() + QPoint(x, y);
            QVERIFY2(isBodyColour(handset.pixel(at)),
                     qPrintable(u"%1,%2"_s.arg(at.x()).arg(at.y())));
        }
    }
    // The bottom-left pixel, whose colour the handset leaves out, is magenta.
    QVERIFY(lamp.pixel(0, lamp.height() - 1) == Magenta);
}

void TestSkinPictures::lamp_data()
{
    QTest::addColumn<QImage>("lamp");
    QTest::addColumn<QRgb>("centre");
    QTest::newRow("open") << SkinPictures::openLamp().image() << qRgb(39, 238, 0);
    QTest::newRow("closed") << SkinPictures::closedLamp().image() << qRgb(51, 51, 51);
}

void TestSkinPictures::lamp()
{
    QFETCH(QImage, lamp);
    QFETCH(QRgb, centre);
    // At 1x each lamp is the 10 x 10 layout square.
    QCOMPARE(lamp.size(), QSize(10, 10));
    for (const QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 9), QPoint(9, 9)})
        QCOMPARE(lamp.pixel(corner), Magenta);
    // (4, 4) and (5, 5) are both in the lens, so its middle is at least two pixels wide.
    QCOMPARE(lamp.pixel(4, 4), centre);
    QCOMPARE(lamp.pixel(5, 5), centre);
    // Highlight to the upper left, white rim to the lower right, black and grey in the ring.
    QVERIFY(qGray(lamp.pixel(3, 3)) > qGray(centre) + 60);
    QCOMPARE(lamp.pixel(9, 5), qRgb(255, 255, 255));
    QCOMPARE(lamp.pixel(5, 9), qRgb(255, 255, 255));
    QCOMPARE(lamp.pixel(1, 4), qRgb(0, 0, 0));
    QCOMPARE(lamp.pixel(0, 4), qRgb(128, 128, 128));
}

void TestSkinPictures::lampAtEveryDensity_data()
{
    QTest::addColumn<QImage>("lamp");
    QTest::addColumn<QRgb>("lens");
    // Two rows per density, one for the open lamp and one for the closed lamp.
    for (const SkinPictures::Density &density : SkinPictures::Densities) {
        const QString name = densityName(density);
        QTest::addRow("open %s", qPrintable(name))
            << SkinPictures::openLamp().image(density.ratio) << qRgb(39, 238, 0);
        QTest::addRow("closed %s", qPrintable(name))
            << SkinPictures::closedLamp().image(density.ratio) << qRgb(51, 51, 51);
    }
}

void TestSkinPictures::lampAtEveryDensity()
{
    QFETCH(QImage, lamp);
    QFETCH(QRgb, lens);
    const qreal ratio = lamp.devicePixelRatio();
    // The device pixel under a point of the 10 x 10 layout square.
    const auto at = [&](qreal x, qreal y) { return lamp.pixel(int(x * ratio), int(y * ratio)); };

    // What the handset leaves out is the bottom-left pixel's colour: the corner magenta, which
    // fills every corner and nowhere mixes into the lamp's own pixels.
    const int right = lamp.width() - 1;
    const int bottom = lamp.height() - 1;
    // Corners are taken from the drawing's real size. At 1.5x the drawing is 15 pixels wide, so
    // right is 14.
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom),
                                QPoint(right, bottom)})
        QCOMPARE(lamp.pixel(corner), Magenta);
    // Every pixel is checked, because smoothing anywhere could mix magenta in.
    for (int y = 0; y < lamp.height(); ++y) {
        for (int x = 0; x < lamp.width(); ++x)
            QVERIFY2(!mixedWithMagenta(lamp.pixel(x, y)), qPrintable(u"%1,%2"_s.arg(x).arg(y)));
    }

    // At 1.5x, 5.5 maps to int(8.25), pixel 8; at 2x it maps to pixel 11.
    QCOMPARE(at(5.5, 5.5), lens);
    QVERIFY(qGray(at(3.5, 3.5)) > qGray(lens) + 60);  // the highlight
    QCOMPARE(at(9.5, 5.5), qRgb(255, 255, 255));     // the rim, lower right
    QCOMPARE(at(5.5, 9.5), qRgb(255, 255, 255));
    QVERIFY(qGray(at(1.5, 4.5)) < 40);                // the black inner ring, upper left
    // Within 30 of 128 rather than equal, since a scaled ring need not hit 128 exactly.
    QVERIFY(std::abs(qGray(at(0.5, 4.5)) - 128) < 30); // the grey outer ring
}

void TestSkinPictures::drawingForDensity_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<qreal>("shownRatio");
    QTest::addColumn<QRgb>("drawing");
    QTest::addColumn<int>("tolerance");  // for a drawing scaled smoothly
    // One flat colour per drawing, so the colour of a shown pixel names the drawing it came from.
    const QRgb plain = qRgb(255, 0, 0);
    const QRgb oneAndAHalf = qRgb(0, 255, 0);
    const QRgb twice = qRgb(0, 0, 255);
    const int scaled = ImageCompare::SmoothScalingTolerance;
    // A density that has a drawing gets it as drawn, so these rows allow no tolerance.
    QTest::newRow("1x") << 1.0 << 1.0 << plain << 0;
    QTest::newRow("1.5x") << 1.5 << 1.5 << oneAndAHalf << 0;
    QTest::newRow("2x") << 2.0 << 2.0 << twice << 0;
    // 1.4999 is close enough to be treated as 1.5 exactly: the shown ratio is 1.5, not 1.4999.
    QTest::newRow("nearly 1.5x is 1.5x") << 1.4999 << 1.5 << oneAndAHalf << 0;
    // Between two drawings the denser one is scaled down: 1.25 uses the 1.5 drawing and 1.75 uses
    // the 2 drawing. Above 2 the 2 drawing is scaled up, and below 1 the 1x drawing is scaled
    // down.
    QTest::newRow("1.25x from the 1.5x drawing") << 1.25 << 1.25 << oneAndAHalf << scaled;
    QTest::newRow("1.75x from the 2x drawing") << 1.75 << 1.75 << twice << scaled;
    QTest::newRow("3x from the densest drawing") << 3.0 << 3.0 << twice << scaled;
    QTest::newRow("0.75x from the 96-dpi drawing") << 0.75 << 0.75 << plain << scaled;
}

void TestSkinPictures::drawingForDensity()
{
    QFETCH(qreal, ratio);
    QFETCH(qreal, shownRatio);
    QFETCH(QRgb, drawing);
    QFETCH(int, tolerance);
    const QSize size(30, 20);
    const SkinPicture picture =
        flatPicture(size, {{2.0, qRgb(0, 0, 255)}, {1.0, qRgb(255, 0, 0)}, {1.5, qRgb(0, 255, 0)}});
    QCOMPARE(picture.size(), size);

    const QImage shown = picture.image(ratio);
    QCOMPARE(shown.devicePixelRatio(), shownRatio);
    // The size follows the shown ratio. 1.4999 gives the 1.5x size.
    QCOMPARE(shown.size(), SkinPictures::drawnSize(size, shownRatio));
    // Every pixel in the colour of the drawing it comes from.
    QImage flat(shown.size(), QImage::Format_RGB32);
    flat.fill(drawing);
    const QString differs = ImageCompare::difference(shown, flat, tolerance);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    // The pixmap carries the same ratio as the image.
    QCOMPARE(picture.pixmap(ratio).devicePixelRatio(), shownRatio);
}

void TestSkinPictures::drawnSize_data()
{
    QTest::addColumn<QSize>("layoutSize");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    // The handset is 180 x 405, as the 2x row shows. 405 x 1.5 = 607.5 becomes 608, so halves
    // round up.
    QTest::newRow("handset 1.5x") << HandsetLayout::PictureSize << 1.5 << QSize(270, 608);
    QTest::newRow("console 1.5x") << ConsoleLayout::PictureSize << 1.5 << QSize(546, 425);
    QTest::newRow("handset 2x") << HandsetLayout::PictureSize << 2.0 << QSize(360, 810);
    // In doubles, 100 x 1.1 is slightly above 110 and 10 x 1.1 slightly above 11. Rounding to the
    // nearest gives 110 x 11, where rounding up would give 111 x 12.
    QTest::newRow("no rounding error") << QSize(100, 10) << 1.1 << QSize(110, 11);
}

void TestSkinPictures::drawnSize()
{
    QFETCH(QSize, layoutSize);
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QCOMPARE(SkinPictures::drawnSize(layoutSize, ratio), pixels);
}

void TestSkinPictures::pictureOfOneImage()
{
    // Any image is a picture drawn at 96 dpi, which denser screens get enlarged.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    // A plain image converts to a picture with one drawing, at ratio 1.
    const SkinPicture picture = image;
    QCOMPARE(picture.size(), QSize(4, 3));
    QCOMPARE(picture.image(), image);
    const QImage enlarged = picture.image(2);
    // Asked for ratio 2 with only a 1x drawing, the picture enlarges 4 x 3 to 8 x 6.
    QCOMPARE(enlarged.size(), QSize(8, 6));
    QCOMPARE(enlarged.devicePixelRatio(), 2.0);
    // An inner pixel, so smoothing at the edges cannot move it beyond the tolerance.
    const QString differs = ImageCompare::pixelDifference(enlarged.pixel(5, 4), qRgb(10, 20, 30),
                                                          ImageCompare::SmoothScalingTolerance);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // A change keeps each drawing at its density.
    const SkinPicture lamp = SkinPictures::openLamp().transformed(
        [](const QImage &drawing) { return drawing.mirrored(); });
    for (const SkinPictures::Density &density : SkinPictures::Densities) {
        const QImage original = SkinPictures::openLamp().image(density.ratio);
        const QImage changed = lamp.image(density.ratio);
        QCOMPARE(changed.devicePixelRatio(), density.ratio);
        // Pixel (2, 0) of the flipped drawing is pixel (2, bottom) of the original at every
        // density, so each drawing was flipped in its own pixels and kept its ratio.
        QCOMPARE(changed.pixel(2, 0), original.pixel(2, original.height() - 1));
    }
}

void TestSkinPictures::iconSet_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<bool>("trayCorners");
    // Turns the size arrays into lists that a data column can hold.
    const auto list = [](const auto &sizes) { return QList<int>(sizes.begin(), sizes.end()); };
    QTest::newRow("application icon") << SkinPictures::applicationIcon() << u"icon"_s
                                      << list(SkinPictures::WindowIconSizes) << false;
    // trayCorners: the tray icon clears only its right-hand corners and keeps white at its
    // left-hand ones.
    QTest::newRow("tray icon") << SkinPictures::trayIconSet() << u"tray"_s
                               << list(SkinPictures::TrayIconSizes) << true;
}

void TestSkinPictures::iconSet()
{
    QFETCH(QIcon, icon);
    QFETCH(QString, prefix);
    QFETCH(QList<int>, sizes);
    QFETCH(bool, trayCorners);

    QList<QSize> expected;
    for (int size : sizes)
        expected.append(QSize(size, size));
    QList<QSize> available = icon.availableSizes();
    // availableSizes promises no order, so the sizes are sorted by width before comparing.
    std::sort(available.begin(), available.end(),
              [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(available, expected);

    for (int size : sizes) {
        const QString path = u":/pictures/%1_%2.png"_s.arg(prefix).arg(size);
        const QImage file = QImage(path, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(file.size(), QSize(size, size));
        // Each size is shown as drawn, not scaled from another.
        const QString differs =
            ImageCompare::difference(icon.pixmap(QSize(size, size), 1.0).toImage(), file);
        QVERIFY2(differs.isEmpty(), qPrintable(u"%1: %2"_s.arg(path, differs)));

        const int last = size - 1;
        const QList<QPoint> corners{{0, 0}, {last, 0}, {0, last}, {last, last}};
        // The application icon clears all four corners; the tray icon clears only the two on the
        // right.
        const QList<QPoint> clearCorners =
            trayCorners ? QList<QPoint>{{last, 0}, {last, last}} : corners;
        for (const QPoint corner : corners) {
            const QRgb pixel = file.pixel(corner);
            if (clearCorners.contains(corner))
                QCOMPARE(qAlpha(pixel), 0);
            else
                QCOMPARE(pixel, qRgb(255, 255, 255));  // the tray icon's white around the tile
        }
        // A blue tile, opaque right into its edges' middles; just inside its frame it is blue.
        QCOMPARE(qAlpha(file.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(file.pixel(0, size / 2)), 255);
        // Just inside the left frame: for 16 and 32, size / 32 is 0 or 1, so column 1 is used; for
        // 64 it is column 2.
        const QRgb tile = file.pixel(std::max(1, size / 32), size / 2);
        QVERIFY2(qBlue(tile) > qRed(tile) + 60, qPrintable(path));
    }
}

void TestSkinPictures::iconForDenseScreen_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("drawing");
    // The drawing chosen is the one with size x ratio pixels: 16 at 2x takes tray_32, and 32 at
    // 1.5x takes tray_48.
    QTest::newRow("tray 16 at 2x") << SkinPictures::trayIconSet() << 16 << 2.0 << u"tray_32"_s;
    QTest::newRow("tray 24 at 2x") << SkinPictures::trayIconSet() << 24 << 2.0 << u"tray_48"_s;
    QTest::newRow("tray 32 at 1.5x") << SkinPictures::trayIconSet() << 32 << 1.5 << u"tray_48"_s;
    QTest::newRow("tray 32 at 2x") << SkinPictures::trayIconSet() << 32 << 2.0 << u"tray_64"_s;
    QTest::newRow("icon 16 at 1.5x") << SkinPictures::applicationIcon() << 16 << 1.5 << u"icon_24"_s;
    QTest::newRow("icon 32 at 2x") << SkinPictures::applicationIcon() << 32 << 2.0 << u"icon_64"_s;
}

void TestSkinPictures::iconForDenseScreen()
{
    QFETCH(QIcon, icon);
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    QFETCH(QString, drawing);
    // The pixmap keeps the requested ratio, and it is compared with that drawing within the
    // smoothing tolerance.
    const QPixmap shown = icon.pixmap(QSize(size, size), ratio);
    QCOMPARE(shown.devicePixelRatio(), ratio);
    // The drawing made for that many pixels; Qt may resample it smoothly on the way.
    const QImage drawn(u":/pictures/%1.png"_s.arg(drawing), "PNG");
    const QString differs = ImageCompare::difference(shown.toImage(), drawn,
                                                     ImageCompare::SmoothScalingTolerance);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestSkinPictures::iconDesigns()
{
    // At 32 pixels the program's icon is the tray icon's tile with its corners cleared instead of
    // white.
    const auto read = [](const QString &path) {
        return QImage(path, "PNG").convertToFormat(QImage::Format_ARGB32);
    };
    const QImage tray = read(u":/pictures/tray_32.png"_s);
    const QImage icon = read(u":/pictures/icon_32.png"_s);
    // The rounded corners lie within 6 x 6 squares; everywhere else the icon is opaque.
    const auto inCorner = [](int x, int y) { return (x < 6 || x > 25) && (y < 6 || y > 25); };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QString where = u"%1,%2"_s.arg(x).arg(y);
            if (!inCorner(x, y))
                QVERIFY2(qAlpha(icon.pixel(x, y)) == 255, qPrintable(where));
            // Only fully opaque icon pixels must equal the tray's; the partly clear edge pixels of
            // the rounded corners are skipped.
            if (qAlpha(icon.pixel(x, y)) == 255)
                QVERIFY2(icon.pixel(x, y) == tray.pixel(x, y), qPrintable(where));
        }
    }
}

void TestSkinPictures::bandRule_data()
{
    QTest::addColumn<int>("format");
    // The rule must read pixels the same way whether they are stored in 32 bits, in 24 bits or
    // with alpha.
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
}

void TestSkinPictures::bandRule()
{
    QFETCH(int, format);
    // Rows, top to bottom: empty; columns 2-5 painted twice (one band); empty; a single painted
    // pixel (nothing left once its leftmost pixel is dropped); the two ends painted with
    // background between them; columns 1-6 then 1-5 (two bands).
    const char *rows[] = {
        "........",
        "..XXXX..",
        "..XXXX..",
        "........",
        "....X...",
        "X......X",
        ".XXXXXX.",
        ".XXXXX..",
    };
    QImage picture(8, 8, QImage::Format(format));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            picture.setPixel(x, y, rows[y][x] == 'X' ? qRgb(37, 37, 37) : SkinPictures::Background);
    }
    // A band is first row, last row, first column, last column. Rows 1-2 are painted at columns
    // 2-5 and give 3-5 once the leftmost pixel is dropped. Row 5, painted at columns 0 and 7,
    // gives 1-7 with the background between them included. Row 4 gives nothing. Rows 6 and 7
    // differ, so they form two bands.
    const QList<SkinBand> expected{{1, 2, 3, 5}, {5, 5, 1, 7}, {6, 6, 2, 6}, {7, 7, 2, 5}};
    QCOMPARE(skinBands(picture, SkinPictures::Background), expected);
}

void TestSkinPictures::regionFromBands()
{
    const QList<SkinBand> bands{{1, 2, 3, 5}, {5, 5, 1, 7}};
    const QRegion region = skinRegion(bands);
    // Band ends are inclusive. {1, 2, 3, 5} becomes the rectangle at x 3, y 1, three wide and two
    // high, covering columns 3-5 and rows 1-2.
    QCOMPARE(region, QRegion(3, 1, 3, 2) + QRegion(1, 5, 7, 1));
    QVERIFY(region.contains(QPoint(5, 2)));
    // (6, 2) lies just right of the first band, and (2, 1) just left of it.
    QVERIFY(!region.contains(QPoint(6, 2)));
    QVERIFY(!region.contains(QPoint(2, 1)));
    // An empty list of bands gives an empty region.
    QVERIFY(skinRegion({}).isEmpty());
}

QTEST_MAIN(TestSkinPictures)
#include "tst_skin_pictures.moc"
