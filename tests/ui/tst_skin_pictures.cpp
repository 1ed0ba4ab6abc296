// The committed pictures against the layout the windows rely on: formats, outlines, key areas,
// lamps and icon files; and the outline rule itself on small made-up pictures.

#include "ui/console_layout.h"
#include "ui/handset_layout.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QFile>
#include <QImage>
#include <QRegion>
#include <QTest>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SkinBand)

// Lets QCOMPARE print a band that differs.
char *toString(const SkinBand &band)
{
    return QTest::toString(u"rows %1-%2 columns %3-%4"_s.arg(band.firstRow).arg(band.lastRow)
                               .arg(band.firstColumn).arg(band.lastColumn));
}

namespace {

constexpr QRgb Magenta = qRgb(255, 0, 255);

bool isBackground(QRgb pixel)
{
    return (pixel & 0xffffff) == (SkinPictures::Background & 0xffffff);
}

QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint16 word(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 dword(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

const QList<SkinBand> &handsetBands()
{
    static const QList<SkinBand> bands =
        skinBands(SkinPictures::handset(), SkinPictures::Background);
    return bands;
}

const QRegion &handsetRegion()
{
    static const QRegion region = skinRegion(handsetBands());
    return region;
}

// Body colour is a dark neutral grey, nowhere near the background.
bool isBodyColour(QRgb pixel)
{
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    return std::max({r, g, b}) <= 60 && std::min({r, g, b}) >= 20
           && std::max({r, g, b}) - std::min({r, g, b}) <= 6;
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
    void iconFile_data();
    void iconFile();
    void bandRule_data();
    void bandRule();
    void regionFromBands();
};

void TestSkinPictures::pictureFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QSize>("size");
    QTest::newRow("handset") << u":/pictures/handset.png"_s << SkinPictures::handset()
                             << HandsetLayout::PictureSize;
    QTest::newRow("console") << u":/pictures/console.png"_s << SkinPictures::console()
                             << ConsoleLayout::PictureSize;
    QTest::newRow("open lamp") << u":/pictures/lamp_open.png"_s << SkinPictures::openLamp()
                               << HandsetLayout::LampRect.size();
    QTest::newRow("closed lamp") << u":/pictures/lamp_closed.png"_s << SkinPictures::closedLamp()
                                 << HandsetLayout::LampRect.size();
}

void TestSkinPictures::pictureFiles()
{
    QFETCH(QString, path);
    QFETCH(QImage, picture);
    QFETCH(QSize, size);

    QCOMPARE(picture.size(), size);
    QVERIFY(!picture.hasAlphaChannel());

    // 24 bits per pixel as stored: PNG colour type 2 (RGB, no alpha, no palette), 8 bits a sample.
    const QByteArray png = resourceBytes(path);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(size.width()));
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(size.height()));
    QCOMPARE(int(png.at(24)), 8);
    QCOMPARE(int(png.at(25)), 2);
}

void TestSkinPictures::backgroundAroundDevice_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRect>("device");  // everything outside this rectangle is background
    QTest::newRow("handset") << SkinPictures::handset() << QRect(0, 1, 179, 397);
    QTest::newRow("console") << SkinPictures::console() << QRect(5, 5, 353, 273);
}

void TestSkinPictures::backgroundAroundDevice()
{
    QFETCH(QImage, picture);
    QFETCH(QRect, device);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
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
    const SkinBand listed[] = {
        {1, 1, 79, 100},    {2, 2, 73, 107},     {3, 3, 67, 112},     {10, 10, 47, 132},
        {20, 20, 31, 149},  {30, 30, 20, 159},   {44, 45, 10, 170},   {72, 96, 1, 178},
        {127, 127, 11, 169}, {128, 149, 11, 168}, {241, 261, 16, 163}, {373, 383, 22, 157},
        {390, 390, 29, 149}, {395, 395, 51, 129}, {396, 396, 60, 120}, {397, 397, 73, 110},
    };
    for (const SkinBand &band : listed) {
        QTest::addRow("rows %d-%d", band.firstRow, band.lastRow) << band;
    }
}

void TestSkinPictures::handsetBand()
{
    QFETCH(SkinBand, band);
    const QList<SkinBand> &bands = handsetBands();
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
    QCOMPARE(handsetBands().size(), 115);
    QCOMPARE(handsetRegion().boundingRect(), QRect(QPoint(1, 1), QPoint(178, 397)));
    // Outside the outline by the rule's leftmost pixel, and below the rounded bottom.
    QVERIFY(!handsetRegion().contains(QPoint(0, 80)));
    QVERIFY(!handsetRegion().contains(QPoint(90, 398)));
}

void TestSkinPictures::consoleOutline()
{
    const QList<SkinBand> expected{
        {5, 5, 7, 354},      {6, 270, 6, 357},     {271, 271, 7, 355},
        {272, 276, 21, 342}, {277, 277, 22, 341},
    };
    const QList<SkinBand> bands = skinBands(SkinPictures::console(), SkinPictures::Background);
    QCOMPARE(bands, expected);
    QCOMPARE(skinRegion(bands).boundingRect(), QRect(QPoint(6, 5), QPoint(357, 277)));
}

void TestSkinPictures::consoleScreen()
{
    // The text area covers exactly the dark screen, inside a black frame.
    const QImage console = SkinPictures::console();
    const QRect screen = ConsoleLayout::ScreenRect;
    QCOMPARE(screen, QRect(QPoint(53, 37), QPoint(309, 226)));
    QCOMPARE(console.pixel(screen.center()), qRgb(51, 60, 65));
    for (const QPoint corner : {screen.topLeft(), screen.topRight(), screen.bottomLeft(),
                                screen.bottomRight()}) {
        QVERIFY(qGray(console.pixel(corner)) < 70);
    }
    for (const QPoint outside :
         {screen.topLeft() - QPoint(1, 1), screen.bottomRight() + QPoint(1, 1)})
        QVERIFY(qGray(console.pixel(outside)) < 20);
}

void TestSkinPictures::keyArea_data()
{
    QTest::addColumn<QRect>("area");
    for (int i = 0; i < HandsetLayout::KeyAreaCount; ++i)
        QTest::addRow("CoolButton%d", i + 1) << HandsetLayout::KeyAreas.at(i);
}

void TestSkinPictures::keyArea()
{
    QFETCH(QRect, area);
    const QImage handset = SkinPictures::handset();
    for (const QPoint point : {area.topLeft(), area.topRight(), area.bottomLeft(),
                               area.bottomRight(), area.center()}) {
        const QString where = u"%1,%2"_s.arg(point.x()).arg(point.y());
        QVERIFY2(handsetRegion().contains(point), qPrintable(where));
        QVERIFY2(!isBackground(handset.pixel(point)), qPrintable(where));
    }
    QVERIFY(handsetRegion().intersected(area) == QRegion(area));
    // A key's face lies under the middle of its area: lighter than the near-black body.
    QVERIFY(qGray(handset.pixel(area.center())) > 70);
}

void TestSkinPictures::keyAreasApart()
{
    const auto &areas = HandsetLayout::KeyAreas;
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
    const QImage handset = SkinPictures::handset();
    const QImage lamp = SkinPictures::closedLamp();
    const QRect square = HandsetLayout::LampRect;
    QVERIFY(handsetRegion().intersected(square) == QRegion(square));
    for (int y = 0; y < square.height(); ++y) {
        for (int x = 0; x < square.width(); ++x) {
            const QPoint at = square.topLeft() + QPoint(x, y);
            QVERIFY2(isBodyColour(handset.pixel(at)),
                     qPrintable(u"%1,%2"_s.arg(at.x()).arg(at.y())));
        }
    }
    QVERIFY(lamp.pixel(0, lamp.height() - 1) == Magenta);
}

void TestSkinPictures::lamp_data()
{
    QTest::addColumn<QImage>("lamp");
    QTest::addColumn<QRgb>("centre");
    QTest::newRow("open") << SkinPictures::openLamp() << qRgb(39, 238, 0);
    QTest::newRow("closed") << SkinPictures::closedLamp() << qRgb(51, 51, 51);
}

void TestSkinPictures::lamp()
{
    QFETCH(QImage, lamp);
    QFETCH(QRgb, centre);
    QCOMPARE(lamp.size(), QSize(10, 10));
    for (const QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 9), QPoint(9, 9)})
        QCOMPARE(lamp.pixel(corner), Magenta);
    QCOMPARE(lamp.pixel(4, 4), centre);
    QCOMPARE(lamp.pixel(5, 5), centre);
    // Highlight to the upper left, white rim to the lower right, black and grey in the ring.
    QVERIFY(qGray(lamp.pixel(3, 3)) > qGray(centre) + 60);
    QCOMPARE(lamp.pixel(9, 5), qRgb(255, 255, 255));
    QCOMPARE(lamp.pixel(5, 9), qRgb(255, 255, 255));
    QCOMPARE(lamp.pixel(1, 4), qRgb(0, 0, 0));
    QCOMPARE(lamp.pixel(0, 4), qRgb(128, 128, 128));
}

void TestSkinPictures::iconFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QImage>("decoded");
    QTest::addColumn<QList<QPoint>>("transparent");
    QTest::newRow("tray icon") << QString::fromLatin1(SkinPictures::TrayIconFile)
                               << SkinPictures::trayIcon() << QList<QPoint>{{31, 0}, {31, 31}};
    QTest::newRow("main icon") << QString::fromLatin1(SkinPictures::MainIconFile)
                               << SkinPictures::mainIcon()
                               << QList<QPoint>{{0, 0},   {1, 0},   {0, 1},   {30, 0},
                                                {31, 0},  {31, 1},  {0, 30},  {0, 31},
                                                {1, 31},  {31, 30}, {30, 31}, {31, 31}};
}

void TestSkinPictures::iconFile()
{
    QFETCH(QString, path);
    QFETCH(QImage, decoded);
    QFETCH(QList<QPoint>, transparent);

    const QByteArray ico = resourceBytes(path);
    QCOMPARE(ico.size(), 3262);
    // ICONDIR: reserved, type icon, one image.
    QCOMPARE(word(ico, 0), quint16(0));
    QCOMPARE(word(ico, 2), quint16(1));
    QCOMPARE(word(ico, 4), quint16(1));
    // ICONDIRENTRY: 32 x 32, no palette, one plane, 24 bits, 3240 bytes at offset 22.
    QCOMPARE(quint8(ico.at(6)), quint8(32));
    QCOMPARE(quint8(ico.at(7)), quint8(32));
    QCOMPARE(quint8(ico.at(8)), quint8(0));
    QCOMPARE(word(ico, 10), quint16(1));
    QCOMPARE(word(ico, 12), quint16(24));
    QCOMPARE(dword(ico, 14), quint32(3240));
    QCOMPARE(dword(ico, 18), quint32(22));
    // BITMAPINFOHEADER: colour rows and mask rows make the height 64; uncompressed.
    QCOMPARE(dword(ico, 22), quint32(40));
    QCOMPARE(dword(ico, 26), quint32(32));
    QCOMPARE(dword(ico, 30), quint32(64));
    QCOMPARE(word(ico, 34), quint16(1));
    QCOMPARE(word(ico, 36), quint16(24));
    QCOMPARE(dword(ico, 38), quint32(0));

    // The mask, bottom row first, 4 bytes a row, after 3072 bytes of colour.
    constexpr int Colours = 22 + 40;
    constexpr int Mask = Colours + 32 * 32 * 3;
    QList<QPoint> masked;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int row = 31 - y;
            if (quint8(ico.at(Mask + row * 4 + x / 8)) & (0x80 >> (x % 8))) {
                masked << QPoint(x, y);
                const int colour = Colours + (row * 32 + x) * 3;
                QCOMPARE(ico.mid(colour, 3), QByteArray(3, '\0'));
            }
        }
    }
    const auto byPosition = [](QPoint a, QPoint b) {
        return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    };
    std::sort(transparent.begin(), transparent.end(), byPosition);
    QCOMPARE(masked, transparent);

    QCOMPARE(decoded.size(), QSize(32, 32));
    QCOMPARE(decoded.format(), QImage::Format_ARGB32);
    QList<QPoint> clear;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int alpha = qAlpha(decoded.pixel(x, y));
            QVERIFY(alpha == 0 || alpha == 255);
            if (alpha == 0)
                clear << QPoint(x, y);
        }
    }
    QCOMPARE(clear, transparent);
    // A blue tile; the pixels of its rounded corners that stay visible are white.
    const QRgb tile = decoded.pixel(3, 16);
    QVERIFY(qBlue(tile) > qRed(tile) + 60);
    for (const QPoint corner : {QPoint(0, 0), QPoint(0, 31)}) {
        if (!transparent.contains(corner))
            QCOMPARE(decoded.pixel(corner), qRgb(255, 255, 255));
    }
}

void TestSkinPictures::bandRule_data()
{
    QTest::addColumn<int>("format");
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
    const QList<SkinBand> expected{{1, 2, 3, 5}, {5, 5, 1, 7}, {6, 6, 2, 6}, {7, 7, 2, 5}};
    QCOMPARE(skinBands(picture, SkinPictures::Background), expected);
}

void TestSkinPictures::regionFromBands()
{
    const QList<SkinBand> bands{{1, 2, 3, 5}, {5, 5, 1, 7}};
    const QRegion region = skinRegion(bands);
    QCOMPARE(region, QRegion(3, 1, 3, 2) + QRegion(1, 5, 7, 1));
    QVERIFY(region.contains(QPoint(5, 2)));
    QVERIFY(!region.contains(QPoint(6, 2)));
    QVERIFY(!region.contains(QPoint(2, 1)));
    QVERIFY(skinRegion({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestSkinPictures)
#include "tst_skin_pictures.moc"
