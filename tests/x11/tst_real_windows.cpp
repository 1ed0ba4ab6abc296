// The program in a real window system: Xvfb with trayer as the notification area, xdotool as the
// user, a pseudo-terminal as the device. No window manager runs.

#include "program_run.h"
#include "program_waits.h"
#include "program_windows.h"
#include "pty_device.h"
#include "x_session.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

XSession *g_session = nullptr;

QString xdo(const QStringList &arguments)
{
    return g_session->xdotool(arguments);
}

// A window under the handset that records where it was pressed.
class WindowBeneath : public QWidget {
public:
    WindowBeneath()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(0, 0, 700, 700);
    }
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses.append(event->globalPosition().toPoint()); }
};

QByteArray devicesSection(const PtyDevice &device)
{
    return "[Devices]\nCOM1=" + device.portPath().toLocal8Bit() + '\n';
}

constexpr QPoint BodyPoint = ProgramWindows::HandsetBody;
constexpr QPoint Key1{54, 202};          // the centre of key 1
constexpr QPoint Key5 = ProgramWindows::HandsetKey5;
constexpr QPoint LampCentre{56, 38};     // the centre of the port lamp

// The window's _NET_WM_STATE, as a taskbar reads it.
QStringList windowStates(const QString &window)
{
    const QString states = g_session->run(u"xprop"_s, {u"-id"_s, window, u"_NET_WM_STATE"_s});
    return states.section(u'=', 1)
        .split(u',', Qt::SkipEmptyParts)
        .replaceInStrings(u" "_s, QString())
        .replaceInStrings(u"\n"_s, QString());
}

QRgb screenPixel(QPoint at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

} // namespace

class RealWindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void handsetOutlineAndDragging();
    void endToEnd();
    void consoleHasNoTaskbarEntry_data();
    void consoleHasNoTaskbarEntry();
    void sessionEndSavesNothing();
    void screenAtTwiceTheDensity();
};

void RealWindowsTest::initTestCase()
{
    KALVENTO_REQUIRE_X_SESSION(*g_session);
    const QString noClipboard = missingTool(u"xclip"_s, u"xclip"_s);
    KALVENTO_REQUIRE(noClipboard.isEmpty(), noClipboard);
}

void RealWindowsTest::handsetOutlineAndDragging()
{
    WindowBeneath beneath;
    beneath.show();
    QVERIFY(QTest::qWaitForWindowExposed(&beneath));
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy program(devicesSection(device) + "[Form]\nLeft=120\nTop=80\n");
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    QVERIFY(startOnDisplay(*g_session, run));
    const ProgramWindows windows(*g_session, run.pid());

    QTRY_VERIFY_WITH_TIMEOUT(!windows.handset().isEmpty(), ProgramWaits::Start);
    QCOMPARE(windows.handsetGeometry(), QRect(QPoint(120, 80), ProgramWindows::HandsetSize));
    const QPoint origin(120, 80);

    // Outside the outline the clicks reach the window beneath; on the body they do not.
    g_session->click(origin + BodyPoint, 3);  // the right button does nothing on the handset
    g_session->click(origin + QPoint(0, 80));
    g_session->click(origin + QPoint(250, 300));
    g_session->click(origin + QPoint(90, 450));
    QTRY_COMPARE_WITH_TIMEOUT(beneath.presses.size(), 3, ProgramWaits::Answer);
    QCOMPARE(beneath.presses, (QList<QPoint>{origin + QPoint(0, 80), origin + QPoint(250, 300), origin + QPoint(90, 450)}));

    // A drag on the body moves the handset; one starting on a key does not.
    g_session->drag(origin + BodyPoint, origin + BodyPoint + QPoint(60, 40));
    QTRY_VERIFY_WITH_TIMEOUT(windows.handsetGeometry().topLeft() == QPoint(180, 120),
                             ProgramWaits::WindowChange);
    const QPoint moved(180, 120);
    g_session->drag(moved + Key5, moved + Key5 + QPoint(-50, 30));
    // A second drag on the body: had the first moved the window, this one would not end here.
    g_session->drag(moved + BodyPoint, moved + BodyPoint + QPoint(10, 0));
    QTRY_VERIFY_WITH_TIMEOUT(windows.handsetGeometry().topLeft() == moved + QPoint(10, 0),
                             ProgramWaits::WindowChange);
    // Released outside the key, the press sent nothing: the next frame is the one of a key
    // clicked now.
    g_session->click(moved + QPoint(10, 0) + Key1);
    QCOMPARE(device.receive(3), QByteArray("\x55\x08\x01", 3));
}

void RealWindowsTest::endToEnd()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy program(devicesSection(device) + "[Form]\nLeft=100\nTop=60\n");
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    QVERIFY(startOnDisplay(*g_session, run));
    const ProgramWindows windows(*g_session, run.pid());
    QTRY_VERIFY_WITH_TIMEOUT(!windows.handset().isEmpty() && windows.trayIcon(), ProgramWaits::Start);
    const QPoint origin(100, 60);

    // A key sends its frame.
    g_session->click(origin + Key5);
    QCOMPARE(device.receive(3), QByteArray("\x55\x08\x05", 3));

    // "Show DEBUG" from the tray menu shows the console beside the handset.
    QVERIFY(windows.chooseFromTrayMenu({u"Down"_s, u"Down"_s, u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!windows.console().isEmpty(), ProgramWaits::WindowChange);
    QCOMPARE(g_session->geometry(windows.console())->topLeft(), origin + QPoint(185, -4));

    // The device answers; the line shows in the console (copied out of it with the keyboard).
    QVERIFY(device.send("hello from the box\r\n"));
    g_session->click(origin + QPoint(185 + 53 + 100, -4 + 37 + 100));
    const auto copiedText = [] {
        xdo({u"key"_s, u"ctrl+a"_s, u"ctrl+c"_s});
        return g_session->clipboard();
    };
    QTRY_COMPARE_WITH_TIMEOUT(copiedText(), u"<=hello from the box\n"_s, ProgramWaits::Answer);

    // A single click on the tray icon does nothing; the menu opened after it proves it was taken.
    const QPoint icon = windows.trayIcon()->center();
    g_session->click(icon);
    QVERIFY(windows.chooseFromTrayMenu({u"Escape"_s}));
    QVERIFY(!windows.handset().isEmpty());

    // A double-click on the tray icon hides the handset, the next one shows it where it was.
    const auto doubleClickIcon = [&] {
        xdo({u"mousemove"_s, QString::number(icon.x()), QString::number(icon.y()), u"click"_s,
             u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s});
    };
    doubleClickIcon();
    QTRY_VERIFY_WITH_TIMEOUT(windows.handset().isEmpty(), ProgramWaits::WindowChange);
    QVERIFY(!windows.console().isEmpty());
    doubleClickIcon();
    QTRY_VERIFY_WITH_TIMEOUT(!windows.handset().isEmpty(), ProgramWaits::WindowChange);
    QCOMPARE(windows.handsetGeometry().topLeft(), origin);

    // Moved, then "Exit": the program ends and the position is saved.
    g_session->drag(origin + BodyPoint, origin + BodyPoint + QPoint(30, 20));
    QTRY_VERIFY_WITH_TIMEOUT(windows.handsetGeometry().topLeft() == origin + QPoint(30, 20),
                             ProgramWaits::WindowChange);
    QVERIFY(windows.chooseFromTrayMenu({u"Up"_s, u"Return"_s}));
    QVERIFY(run.endedInOrder());
    QVERIFY(program.settings().contains("[Form]\nLeft=130\nTop=80\n"));
}

void RealWindowsTest::consoleHasNoTaskbarEntry_data()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    // A window manager forgets a window's states when the window is hidden.
    QTest::newRow("openbox") << true;
}

void RealWindowsTest::consoleHasNoTaskbarEntry()
{
    // The handset's taskbar entry is the program's one; the console, whose caption stays the
    // design's, asks for none, each time it is shown.
    QFETCH(bool, windowManager);
    const QString noXprop = missingTool(u"xprop"_s, u"x11-utils"_s);
    KALVENTO_REQUIRE(noXprop.isEmpty(), noXprop);
    QProcess openbox;
    if (windowManager) {
        const QString noOpenbox = missingTool(u"openbox"_s, u"openbox"_s);
        KALVENTO_REQUIRE(noOpenbox.isEmpty(), noOpenbox);
        QVERIFY(g_session->startWindowManager(openbox));
    }
    const auto stopOpenbox = qScopeGuard([&] { endProcess(openbox); });
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy program(devicesSection(device) + "[Form]\nLeft=100\nTop=60\n");
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    QVERIFY(startOnDisplay(*g_session, run));
    const ProgramWindows windows(*g_session, run.pid());
    QTRY_VERIFY_WITH_TIMEOUT(!windows.handset().isEmpty() && windows.trayIcon(), ProgramWaits::Start);

    for (int shown = 1; shown <= 2; ++shown) {
        QVERIFY(windows.chooseFromTrayMenu({u"Down"_s, u"Down"_s, u"Return"_s}));  // "Show DEBUG"
        QTRY_VERIFY_WITH_TIMEOUT(!windows.console().isEmpty(), ProgramWaits::WindowChange);
        QVERIFY2(windowStates(windows.console()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s),
                 qPrintable(u"shown %1 time(s)"_s.arg(shown)));
        // Window lists show it by its own name, the program's after it.
        QCOMPARE(g_session->xdotool({u"getwindowname"_s, windows.console()}).trimmed(),
                 u"Debug console \u2014 Kalvento"_s);
        QVERIFY(!windowStates(windows.handset()).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
        // Closed with a double-click on its body, beneath the screen.
        const QPoint body = g_session->geometry(windows.console())->topLeft() + QPoint(180, 255);
        g_session->xdotool({u"mousemove"_s, QString::number(body.x()), QString::number(body.y()), u"click"_s,
                            u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s});
        QTRY_VERIFY_WITH_TIMEOUT(windows.console().isEmpty(), ProgramWaits::WindowChange);
    }
}

void RealWindowsTest::sessionEndSavesNothing()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy program(devicesSection(device) + "[Form]\nLeft=100\nTop=60\n");
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    QVERIFY(startOnDisplay(*g_session, run));
    const ProgramWindows windows(*g_session, run.pid());
    QTRY_VERIFY_WITH_TIMEOUT(!windows.handset().isEmpty(), ProgramWaits::Start);
    const QByteArray atStart = program.settings();
    g_session->drag(QPoint(100, 60) + BodyPoint, QPoint(100, 60) + BodyPoint + QPoint(40, 40));
    QTRY_VERIFY_WITH_TIMEOUT(windows.handsetGeometry().topLeft() == QPoint(140, 100),
                             ProgramWaits::WindowChange);

    run.signal(SIGTERM);

    QVERIFY(run.endedInOrder());
    QCOMPARE(program.settings(), atStart);
}

void RealWindowsTest::screenAtTwiceTheDensity()
{
    // Everything lies where the layout puts it, in screen pixels twice the layout's.
    WindowBeneath beneath;
    beneath.show();
    QVERIFY(QTest::qWaitForWindowExposed(&beneath));
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy program(devicesSection(device) + "[Form]\nLeft=60\nTop=20\n");
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    QVERIFY(startOnDisplay(*g_session, run, 2));
    const ProgramWindows windows(*g_session, run.pid(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!windows.handset().isEmpty(), ProgramWaits::Start);
    const QPoint origin(120, 40);
    QCOMPARE(windows.handsetGeometry(), QRect(origin, QSize(638, 1074)));

    // The outline: beside the body the clicks reach the window beneath, on it they do not.
    g_session->click(origin + QPoint(0, 80) * 2);
    g_session->click(origin + BodyPoint * 2);
    g_session->click(origin + QPoint(250, 300) * 2);
    QTRY_COMPARE_WITH_TIMEOUT(beneath.presses.size(), 2, ProgramWaits::Answer);
    QCOMPARE(beneath.presses, (QList<QPoint>{origin + QPoint(0, 80) * 2, origin + QPoint(250, 300) * 2}));

    // A key sends its frame, and the lamp turns from grey to green.
    const QRgb closedLamp = screenPixel(origin + LampCentre * 2);
    g_session->click(origin + Key5 * 2);
    QCOMPARE(device.receive(3), QByteArray("\x55\x08\x05", 3));
    const auto lampIsGreen = [&] {
        const QRgb lamp = screenPixel(origin + LampCentre * 2);
        return qGreen(lamp) > qRed(lamp) + 60 && qGreen(lamp) > qBlue(lamp) + 60;
    };
    QTRY_VERIFY2(lampIsGreen(), qPrintable(u"closed lamp #%1"_s.arg(closedLamp, 6, 16)));
    QVERIFY(qAbs(qRed(closedLamp) - qGreen(closedLamp)) < 40);
}

KALVENTO_X11_TEST_MAIN(RealWindowsTest, g_session)

#include "tst_real_windows.moc"
