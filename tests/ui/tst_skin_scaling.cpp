// The skins on screens of every density their pictures are drawn for, and of one they are not
// drawn for: the windows keep their size and outline in layout pixels, show the drawing made for
// the screen's density pixel for pixel, and are drawn anew when they move to a screen of another
// density. Runs on the offscreen platform with the four screens of four_screens.json, scaled to 1,
// 1.5, 2 and 1.25 (QT_SCREEN_SCALE_FACTORS), so that windows paint into back buffers of those
// densities.

#include "image_compare.h"
#include "test_requirement.h"
#include "ui/console_layout.h"
#include "ui/cool_form.h"
#include "ui/handset_layout.h"
#include "ui/image.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QApplication>
#include <QBackingStore>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QTransform>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb Magenta = qRgb(255, 0, 255);
constexpr QRgb BodyColour = qRgb(37, 37, 37);

QScreen *screenOfRatio(qreal ratio)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (qFuzzyCompare(screen->devicePixelRatio(), ratio))
            return screen;
    }
    return nullptr;
}

// A borderless window skinned as the program's windows are, its skin over a plain body colour.
class SkinnedWindow : public QWidget {
public:
    SkinnedWindow(const SkinPicture &picture, QSize size)
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , skin(new TCoolForm(picture, SkinPictures::Background, this))
    {
        setFixedSize(size);
        skin->setGeometry(rect());
    }

    TCoolForm *skin;
};

// A window of body colour with nothing but a lamp on it, where the handset has its lamp.
class LampWindow : public QWidget {
public:
    LampWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , lamp(new TImage(SkinPictures::closedLamp(), HandsetLayout::LampRect.topLeft(), this))
    {
        setFixedSize(100, 80);
        setAutoFillBackground(true);
        QPalette body = palette();
        body.setColor(QPalette::Window, QColor(BodyColour));
        setPalette(body);
    }

    TImage *lamp;
};

bool showOn(QWidget &window, QScreen *screen)
{
    window.setScreen(screen);
    window.move(screen->geometry().topLeft() + QPoint(40, 40));
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

void moveTo(QWidget &window, QScreen *screen)
{
    window.move(screen->geometry().topLeft() + QPoint(40, 40));
}

SkinPicture pictureNamed(const QString &name)
{
    return name == u"handset" ? SkinPictures::handset() : SkinPictures::console();
}

QSize windowSizeFor(const QString &name)
{
    return name == u"handset" ? HandsetLayout::WindowSize : ConsoleLayout::WindowSize;
}

// The device pixel under a point given in layout pixels.
QPoint devicePixel(QPointF layoutPoint, qreal ratio)
{
    return QPoint(int(std::floor(layoutPoint.x() * ratio)), int(std::floor(layoutPoint.y() * ratio)));
}

bool isBackground(QRgb pixel)
{
    return (pixel & 0xffffff) == (SkinPictures::Background & 0xffffff);
}

// The outline (in layout pixels) in the device pixels of a density, scaled as the window system
// scales the window's mask.
QRegion devicePixelsOf(const QRegion &outline, qreal ratio)
{
    return QTransform::fromScale(ratio, ratio).map(outline);
}

// How many of the drawing's device pixels that show (those inside the outline and not
// background) the shown image does not show unchanged; at most limit are counted.
int differingDevicePixels(const QImage &shown, const QImage &drawing, const QRegion &outline, int limit = INT_MAX)
{
    const QRegion inside = devicePixelsOf(outline, drawing.devicePixelRatio());
    int differing = 0;
    for (int y = 0; y < drawing.height() && differing < limit; ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const QRgb drawn = drawing.pixel(x, y);
            if (inside.contains(QPoint(x, y)) && !isBackground(drawn)
                && (shown.pixel(x, y) | 0xff000000u) != (drawn | 0xff000000u))
                ++differing;
        }
    }
    return differing;
}

// How many of the shown image's pixels outside the outline are not transparent.
int opaqueOutside(const QImage &shown, const QRegion &outline)
{
    const QRegion inside = devicePixelsOf(outline, shown.devicePixelRatio());
    int opaque = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (!inside.contains(QPoint(x, y)) && qAlpha(shown.pixel(x, y)) != 0)
                ++opaque;
        }
    }
    return opaque;
}

} // namespace

class SkinScalingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void skinAtEveryDensity_data();
    void skinAtEveryDensity();
    void skinAtADensityWithoutADrawing_data();
    void skinAtADensityWithoutADrawing();
    void redrawnOnAScreenOfAnotherDensity();
    void drawingLetGoOnceShown();
    void lampAtEveryDensity_data();
    void lampAtEveryDensity();
};

void SkinScalingTest::initTestCase()
{
    for (qreal ratio : {1.0, 1.5, 2.0, 1.25}) {
        KALVENTO_REQUIRE(screenOfRatio(ratio),
                         u"needs four screens scaled to 1, 1.5, 2 and 1.25; see tests/ui/CMakeLists.txt"_s);
    }
}

void SkinScalingTest::skinAtEveryDensity_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<qreal>("ratio");
    for (const char *skin : {"handset", "console"}) {
        for (const SkinPictures::Density &density : SkinPictures::Densities)
            QTest::addRow("%s at %g", skin, density.ratio)
                << QString::fromLatin1(skin) << density.ratio;
    }
}

void SkinScalingTest::skinAtEveryDensity()
{
    QFETCH(QString, skin);
    QFETCH(qreal, ratio);
    const SkinPicture picture = pictureNamed(skin);
    SkinnedWindow window(picture, windowSizeFor(skin));
    QVERIFY(showOn(window, screenOfRatio(ratio)));
    QCOMPARE(window.devicePixelRatio(), ratio);

    // Size and outline stay in layout pixels, the outline that of the 96-dpi drawing.
    QCOMPARE(window.size(), windowSizeFor(skin));
    const QRegion outline = skinRegion(skinBands(picture.image(), SkinPictures::Background));
    QCOMPARE(window.mask(), outline);
    QCOMPARE(window.windowHandle()->mask(), outline);

    // Every device pixel of the drawing made for this density shows as drawn inside the
    // outline; outside it the window is transparent, for a compositor to show what lies beneath.
    const QImage drawing = picture.image(ratio);
    const QImage shown = window.grab().toImage();
    QCOMPARE(shown.devicePixelRatio(), ratio);
    QCOMPARE(differingDevicePixels(shown, drawing, outline), 0);
    QCOMPARE(opaqueOutside(shown, outline), 0);

    if (ratio == 2) {
        // Which is not the 96-dpi picture doubled: that differs in a good part of its pixels.
        const QImage plain = picture.image();
        QImage doubled = plain.scaled(plain.size() * 2);
        doubled.setDevicePixelRatio(2);
        QVERIFY(differingDevicePixels(doubled, drawing, outline) > drawing.width() * drawing.height() / 10);
    }
}

void SkinScalingTest::skinAtADensityWithoutADrawing_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("handset") << u"handset"_s;
    QTest::newRow("console") << u"console"_s;
}

void SkinScalingTest::skinAtADensityWithoutADrawing()
{
    QFETCH(QString, skin);
    constexpr qreal Ratio = 1.25;
    const SkinPicture picture = pictureNamed(skin);
    SkinnedWindow window(picture, windowSizeFor(skin));
    QVERIFY(showOn(window, screenOfRatio(Ratio)));
    QCOMPARE(window.devicePixelRatio(), Ratio);
    const QRegion outline = skinRegion(skinBands(picture.image(), SkinPictures::Background));
    QCOMPARE(window.mask(), outline);

    // Drawn from the next denser drawing, scaled down: no pixel of the outline, its edge
    // included, takes on the background's blue.
    const QImage shown = window.grab().toImage();
    QCOMPARE(shown.size(), (QSizeF(windowSizeFor(skin)) * Ratio).toSize());
    for (const QRect &band : outline) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = band.left(); x <= band.right(); ++x) {
                for (const QPointF corner : {QPointF(x, y), QPointF(x + 0.99, y + 0.99)}) {
                    const QRgb pixel = shown.pixel(devicePixel(corner, Ratio));
                    QVERIFY2(qBlue(pixel) < qRed(pixel) + 60,
                             qPrintable(u"layout pixel %1,%2"_s.arg(x).arg(y)));
                }
            }
        }
    }
}

void SkinScalingTest::redrawnOnAScreenOfAnotherDensity()
{
    const SkinPicture picture = SkinPictures::handset();
    SkinnedWindow window(picture, HandsetLayout::WindowSize);
    QVERIFY(showOn(window, screenOfRatio(1)));

    // What the window has painted into its back buffer, for the window system to show.
    const auto onScreen = [&] {
        const auto *buffer = dynamic_cast<const QImage *>(window.backingStore()->paintDevice());
        return buffer ? *buffer : QImage();
    };
    const QRegion outline = skinRegion(skinBands(picture.image(), SkinPictures::Background));
    QCOMPARE(differingDevicePixels(onScreen(), picture.image(1), outline), 0);
    for (qreal ratio : {2.0, 1.5, 1.0}) {
        moveTo(window, screenOfRatio(ratio));
        QTRY_COMPARE(window.devicePixelRatio(), ratio);
        const QImage drawing = picture.image(ratio);
        QTRY_COMPARE(differingDevicePixels(onScreen(), drawing, outline, 1), 0);
        QCOMPARE(window.mask(), skinRegion(skinBands(picture.image(), SkinPictures::Background)));
    }
}

void SkinScalingTest::drawingLetGoOnceShown()
{
    // A picture of one drawing that counts its reads.
    const QImage drawing = SkinPictures::handset().image();
    int reads = 0;
    const SkinPicture picture(QList<std::pair<qreal, SkinPicture::Source>>{{1.0, [&reads, drawing] {
        ++reads;
        return drawing;
    }}});
    SkinnedWindow window(picture, HandsetLayout::WindowSize);
    QVERIFY(showOn(window, screenOfRatio(1)));
    const QRegion outline = skinRegion(skinBands(drawing, SkinPictures::Background));
    QCOMPARE(differingDevicePixels(window.grab().toImage(), drawing, outline), 0);
    // The outline and the first paint took one read; the window then kept only what it shows.
    QCOMPARE(reads, 1);
    window.skin->repaint();
    QCOMPARE(reads, 1);
    QCOMPARE(picture.image(), drawing);
    QCOMPARE(reads, 2);
}

void SkinScalingTest::lampAtEveryDensity_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("tolerance");  // for a drawing scaled smoothly
    for (const SkinPictures::Density &density : SkinPictures::Densities)
        QTest::addRow("%g", density.ratio) << density.ratio << 0;
    QTest::newRow("1.25, without a drawing") << 1.25 << ImageCompare::SmoothScalingTolerance;
}

void SkinScalingTest::lampAtEveryDensity()
{
    QFETCH(qreal, ratio);
    QFETCH(int, tolerance);
    LampWindow window;
    QVERIFY(showOn(window, screenOfRatio(ratio)));
    QCOMPARE(window.lamp->geometry(), HandsetLayout::LampRect);

    const QImage shown = window.grab().toImage();
    const QRectF square(QPointF(HandsetLayout::LampRect.topLeft()) * ratio,
                        QSizeF(HandsetLayout::LampRect.size()) * ratio);
    const QRect devicePixels = square.toAlignedRect();
    // Nothing of the corner magenta shows, not even mixed into the lamp's rim: the body shows
    // through the corners.
    for (int y = devicePixels.top(); y <= devicePixels.bottom(); ++y) {
        for (int x = devicePixels.left(); x <= devicePixels.right(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            QVERIFY2(!(qRed(pixel) > qGreen(pixel) + 60 && qBlue(pixel) > qGreen(pixel) + 60),
                     qPrintable(u"%1,%2"_s.arg(x).arg(y)));
        }
    }
    QCOMPARE(shown.pixel(devicePixels.topLeft()), BodyColour);
    QCOMPARE(shown.pixel(devicePixels.bottomRight()), BodyColour);
    const QPointF lampMiddle = QPointF(HandsetLayout::LampRect.topLeft()) + QPointF(5.5, 5.5);
    const QString differs = ImageCompare::pixelDifference(
        shown.pixel(devicePixel(lampMiddle, ratio)), qRgb(51, 51, 51), tolerance);
    QVERIFY2(differs.isEmpty(), qPrintable(u"the lens: "_s + differs));

    // Where the lamp starts on a whole device pixel, it shows its drawing as drawn.
    if (square.topLeft() == QPointF(devicePixels.topLeft())) {
        const QImage drawing = SkinPictures::closedLamp().image(ratio);
        for (int y = 0; y < drawing.height(); ++y) {
            for (int x = 0; x < drawing.width(); ++x) {
                const QRgb drawn = drawing.pixel(x, y);
                const QRgb expected = drawn == Magenta ? BodyColour : drawn;
                QCOMPARE(shown.pixel(devicePixels.topLeft() + QPoint(x, y)), expected);
            }
        }
    }
}

QTEST_MAIN(SkinScalingTest)
#include "tst_skin_scaling.moc"
