// The handset window: its key areas and lamps over the picture, clicks, drags and double-clicks
// with the mouse, and nothing done for other buttons or the keyboard.

#include "marker_key.h"
#include "program_fixture.h"
#include "pointer.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "ui/cool_button.h"
#include "ui/cool_form.h"
#include "ui/cool_tray_icon.h"
#include "link/com_port.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/handset_layout.h"
#include "ui/image.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTransform>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// A point on the handset's black body, away from every key.
constexpr QPoint BodyPoint{90, 175};

// The device pixel under a point of the picture, on a screen of the handset's scale.
QPoint devicePoint(QPoint picturePoint)
{
    const qreal scale = Form1->devicePixelRatio();
    return QPoint(int(std::floor((picturePoint.x() + 0.5) * scale)),
                  int(std::floor((picturePoint.y() + 0.5) * scale)));
}

// The colour the handset shows at a point of its picture, on a screen of any scale.
QRgb shownPixel(const QImage &shown, QPoint picturePoint)
{
    return shown.pixel(devicePoint(picturePoint));
}

// The colour the picture is drawn in at that point, for a screen of the handset's scale.
QRgb drawnPixel(const SkinPicture &picture, QPoint picturePoint)
{
    return picture.image(Form1->devicePixelRatio()).pixel(devicePoint(picturePoint));
}

// What the handset shows of its picture (the rest of its window lies outside the outline).
QImage shownPicture()
{
    const qreal scale = Form1->devicePixelRatio();
    return Form1->grab().toImage().copy(QRect(QPoint(0, 0), HandsetLayout::PictureSize * scale));
}

TCoolButton *keyArea(int number)
{
    return Form1->CoolButtons[number - 1];
}

} // namespace

class HandsetWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyAreaClicks_data();
    void keyAreaClicks();

    void init();
    void cleanup();
    void layoutOverThePicture();
    void pictureStaysAlignedWhenScaled();
    void dragOnTheBodyMovesTheWindow();
    void dragFromAKeyAreaOrTheLampMovesNothing_data();
    void dragFromAKeyAreaOrTheLampMovesNothing();
    void doubleClickOnTheBodyHidesTheHandset();
    void doubleClickOnAKeySendsItTwice();
    void otherButtonsAndKeysDoNothing();
    void rightPressOpensTheMenuWithoutANotificationArea();

private:
    PtyDevice m_device;
};

void HandsetWindowTest::keyAreaClicks_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("clicks");
    QTest::newRow("press and release inside") << u"click"_s << 1;
    QTest::newRow("release outside") << u"release outside"_s << 0;
    QTest::newRow("leave and come back before the release") << u"leave and return"_s << 1;
    QTest::newRow("double-click counts twice") << u"double-click"_s << 2;
    QTest::newRow("right button") << u"right click"_s << 0;
    QTest::newRow("middle button") << u"middle click"_s << 0;
}

void HandsetWindowTest::keyAreaClicks()
{
    QFETCH(QString, gesture);
    QFETCH(int, clicks);
    QWidget window;
    window.resize(200, 200);
    TCoolButton area(QRect(50, 50, 30, 20), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(&area, &TCoolButton::OnClick);
    const QPoint inside(10, 10);
    const QPoint outside(60, 40);

    if (gesture == u"click") {
        QTest::mouseClick(&area, Qt::LeftButton, {}, inside);
    } else if (gesture == u"release outside") {
        QTest::mousePress(&area, Qt::LeftButton, {}, inside);
        QTest::mouseMove(&area, outside);
        QTest::mouseRelease(&area, Qt::LeftButton, {}, outside);
    } else if (gesture == u"leave and return") {
        QTest::mousePress(&area, Qt::LeftButton, {}, inside);
        QTest::mouseMove(&area, outside);
        QTest::mouseMove(&area, inside + QPoint(5, 0));
        QTest::mouseRelease(&area, Qt::LeftButton, {}, inside + QPoint(5, 0));
    } else if (gesture == u"double-click") {
        doubleClickWidget(&area, inside);
    } else if (gesture == u"right click") {
        QTest::mouseClick(&area, Qt::RightButton, {}, inside);
    } else if (gesture == u"middle click") {
        QTest::mouseClick(&area, Qt::MiddleButton, {}, inside);
    }

    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(area.cursor().shape(), Qt::PointingHandCursor);
}

void HandsetWindowTest::init()
{
    QVERIFY(m_device.isValid());
    writeSettings(devicesSection({{1, m_device.portPath()}}) + "[Form]\nLeft=200\nTop=100\n");
    createForms();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void HandsetWindowTest::cleanup()
{
    destroyForms();
    removeSettings();
    m_device.receiveAvailable();
}

void HandsetWindowTest::layoutOverThePicture()
{
    QCOMPARE(Form1->size(), QSize(319, 537));
    QCOMPARE(Form1->windowTitle(), u"Kalvento"_s);
    QVERIFY(Form1->windowFlags() & Qt::FramelessWindowHint);

    // Bottom to top: the skin, the closed lamp, the key areas in number order, the open lamp.
    const QObjectList stack = Form1->children();
    qsizetype previous = stack.indexOf(Form1->CoolForm1);
    QVERIFY(previous >= 0);
    QList<QObject *> expected{Form1->Image2};
    for (TCoolButton *area : Form1->CoolButtons)
        expected.append(area);
    expected.append(Form1->Image1);
    for (QObject *child : expected) {
        const qsizetype index = stack.indexOf(child);
        QVERIFY(index > previous);
        previous = index;
    }

    for (int i = 0; i < HandsetLayout::KeyAreaCount; ++i) {
        QCOMPARE(Form1->CoolButtons[i]->geometry(), HandsetLayout::KeyAreas[i]);
        QCOMPARE(Form1->CoolButtons[i]->objectName(), u"CoolButton%1"_s.arg(i + 1));
        QCOMPARE(Form1->CoolButtons[i]->cursor().shape(), Qt::PointingHandCursor);
    }
    QCOMPARE(Form1->Image1->geometry(), QRect(51, 33, 10, 10));
    QCOMPARE(Form1->Image2->geometry(), QRect(51, 33, 10, 10));
    QVERIFY(displayShowsClosed());

    // The lamp's corners let the body show through; its middle is the grey closed lamp.
    const QImage shown = Form1->grab().toImage();
    const SkinPicture body = SkinPictures::handset();
    QCOMPARE(shownPixel(shown, {51, 42}), drawnPixel(body, {51, 42}));
    QCOMPARE(shownPixel(shown, {56, 38}), qRgb(51, 51, 51));
    // Key areas draw nothing: what shows is the picture.
    const QPoint keyCentre = HandsetLayout::KeyAreas[4].center();
    QCOMPARE(shownPixel(shown, keyCentre), drawnPixel(body, keyCentre));
}

void HandsetWindowTest::pictureStaysAlignedWhenScaled()
{
    // The same test runs once more on screens scaled to 1.5 and 2 (QT_SCALE_FACTOR).
    const qreal scale = Form1->devicePixelRatio();
    const QImage shown = Form1->grab().toImage();
    QCOMPARE(shown.size(), (QSizeF(319, 537) * scale).toSize());

    // The picture is the one drawn for this scale, shown as drawn wherever it shows the handset
    // (the lamp's square aside, which the closed lamp covers): inside the outline, scaled as the
    // window system scales the window's mask. Outside it the window is transparent.
    const QImage drawing = SkinPictures::handset().image(scale);
    const QRectF lampSquare(QPointF(HandsetLayout::LampRect.topLeft()) * scale,
                            QSizeF(HandsetLayout::LampRect.size()) * scale);
    const QRegion inside = QTransform::fromScale(scale, scale)
                               .map(skinRegion(skinBands(SkinPictures::handset().image(), SkinPictures::Background)));
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (!inside.contains(QPoint(x, y))) {
                QVERIFY2(qAlpha(shown.pixel(x, y)) == 0, qPrintable(u"device pixel %1,%2"_s.arg(x).arg(y)));
                continue;
            }
            const QRgb drawn = drawing.pixel(x, y) | 0xff000000u;
            if ((drawn & 0xffffff) == (SkinPictures::Background & 0xffffff)
                || lampSquare.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)))
                continue;
            QVERIFY2(shown.pixel(x, y) == drawn, qPrintable(u"device pixel %1,%2"_s.arg(x).arg(y)));
        }
    }
    QCOMPARE(shownPixel(shown, {56, 38}), qRgb(51, 51, 51));

    // Widgets and outline keep their layout places; the key area still lies on its key.
    QCOMPARE(Form1->childAt(HandsetLayout::KeyAreas[4].center()), keyArea(5));
    QCOMPARE(Form1->Image2->geometry(), HandsetLayout::LampRect);
    QCOMPARE(Form1->mask(),
             skinRegion(skinBands(SkinPictures::handset().image(), SkinPictures::Background)));
    QVERIFY(Form1->mask().contains(BodyPoint));
    QVERIFY(!Form1->mask().contains(QPoint(0, 80)));
}

void HandsetWindowTest::dragOnTheBodyMovesTheWindow()
{
    dragWidget(Form1->CoolForm1, BodyPoint, {70, 40});

    QCOMPARE(Form1->pos(), QPoint(270, 140));
    QCOMPARE(MarkerKey::clickAndReceive(m_device), MarkerKey::frame());
}

void HandsetWindowTest::dragFromAKeyAreaOrTheLampMovesNothing_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("key area") << u"CoolButton5"_s;
    QTest::newRow("lamp") << u"Image2"_s;
}

void HandsetWindowTest::dragFromAKeyAreaOrTheLampMovesNothing()
{
    QFETCH(QString, control);
    QWidget *start = Form1->findChild<QWidget *>(control);
    QVERIFY(start);

    dragWidget(start, start->rect().center(), {70, 40});

    QCOMPARE(Form1->pos(), QPoint(200, 100));
    QCOMPARE(MarkerKey::clickAndReceive(m_device), MarkerKey::frame());  // released outside: no click
}

void HandsetWindowTest::doubleClickOnTheBodyHidesTheHandset()
{
    doubleClickWidget(Form1->CoolForm1, BodyPoint);

    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Show REMOTE"_s);
    QCOMPARE(Form1->pos(), QPoint(200, 100));
}

void HandsetWindowTest::doubleClickOnAKeySendsItTwice()
{
    doubleClickWidget(keyArea(7), keyArea(7)->rect().center());

    QCOMPARE(m_device.receive(6), QByteArray("\x55\x08\x07\x55\x08\x07", 6));
    QVERIFY(Form1->CoolTrayIcon1->MainWindowShown());
}

void HandsetWindowTest::otherButtonsAndKeysDoNothing()
{
    const QImage before = shownPicture();
    QTest::mouseClick(Form1->CoolForm1, Qt::MiddleButton, {}, BodyPoint);
    QTest::mouseClick(keyArea(3), Qt::MiddleButton);
    QTest::mouseClick(keyArea(29), Qt::LeftButton);  // TV/SAT has no command
    // Keys the handset does not take (its own keys: tst_keyboard_keys).
    QTest::keyClicks(Form1, u"qwxyz"_s);
    QTest::keyClick(Form1, Qt::Key_Space);
    QTest::keyClick(Form1, Qt::Key_5, Qt::ControlModifier);
    // TV/SAT held down from the keyboard draws nothing, as a left press does not.
    QTest::keyPress(Form1, Qt::Key_T);
    QVERIFY(keyArea(29)->isDown());
    QCOMPARE(shownPicture(), before);
    QTest::keyRelease(Form1, Qt::Key_T);
    QTest::mouseMove(keyArea(2));

    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QCOMPARE(Form1->pos(), QPoint(200, 100));
    QCOMPARE(shownPicture(), before);
    QCOMPARE(MarkerKey::clickAndReceive(m_device), MarkerKey::frame());
}

void HandsetWindowTest::rightPressOpensTheMenuWithoutANotificationArea()
{
    KALVENTO_REQUIRE(!TCoolTrayIcon::IsAvailable(),
                     u"this desktop has a notification area: the tray icon carries the menu"_s);

    Form1->move(0, 0);  // room for the whole menu, so it opens right at the pointer
    QTest::mousePress(Form1->CoolForm1, Qt::RightButton, {}, BodyPoint);

    QTRY_VERIFY(Form1->PopupMenu1->isVisible());
    QCOMPARE(Form1->PopupMenu1->pos(), Form1->CoolForm1->mapToGlobal(BodyPoint));
    Form1->PopupMenu1->close();

    // Hiding then minimises the handset, so it can be brought back.
    Form1->ShowRemote1->trigger();
    QVERIFY(Form1->isMinimized());
    Form1->ShowRemote1->trigger();
    QVERIFY(Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Hide REMOTE"_s);
}

KALVENTO_TEST_MAIN(HandsetWindowTest)
#include "tst_handset_window.moc"
