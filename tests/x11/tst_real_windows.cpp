// The program in a real window system: Xvfb with trayer as the notification area, xdotool as the
// user, a pseudo-terminal as the device. No window manager runs.

#include "pty_device.h"
#include "x_session.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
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

// One run of the program, from a folder of its own with its own settings file.
class ProgramRun {
public:
    // scale: the screen scale the program runs at (QT_SCALE_FACTOR), 1 for none.
    explicit ProgramRun(const QByteArray &settings, int scale = 1)
        : m_scale(scale)
    {
        const QString exe = m_folder.filePath(u"kalvento"_s);
        m_settingsPath = m_folder.filePath(u"kalvento.ini"_s);
        QFile file(m_settingsPath);
        m_inPlace = QFile::copy(QStringLiteral(KALVENTO_EXE), exe) && file.open(QIODevice::WriteOnly)
            && file.write(settings) == settings.size();
        file.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, g_session->display());
        environment.remove(u"QT_QPA_PLATFORM"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        if (scale != 1)
            environment.insert(u"QT_SCALE_FACTOR"_s, QString::number(scale));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(exe, {});
    }

    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The program and its settings were put in place and the program started.
    bool isStarted() { return m_inPlace && m_process.waitForStarted(); }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    QByteArray settings() const
    {
        QFile file(m_settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The visible window of the program with the given size, or an empty string.
    QString windowSized(QSize size) const
    {
        for (const QString &window : g_session->visibleWindows(pid())) {
            const auto rect = g_session->geometry(window);
            if (rect && rect->size() == size)
                return window;
        }
        return {};
    }

    QString handset() const { return windowSized(QSize(319, 537) * m_scale); }
    QString console() const { return windowSized(QSize(473, 368) * m_scale); }

    QRect handsetGeometry() const { return g_session->geometry(handset()).value_or(QRect()); }

    // The tray icon: the program's small window, embedded in trayer.
    std::optional<QRect> trayIcon() const
    {
        for (const QString &window : g_session->visibleWindows(pid())) {
            const auto rect = g_session->geometry(window);
            if (rect && rect->width() <= 64 && rect->height() <= 64)
                return rect;
        }
        return std::nullopt;
    }

    // Opens the tray menu with a right press on the icon and picks an entry with the keyboard;
    // false if the menu did not open or did not close.
    bool chooseFromTrayMenu(const QStringList &keys)
    {
        const QRect icon = trayIcon().value_or(QRect());
        const QPoint centre = icon.center();
        const qsizetype windowsBefore = g_session->visibleWindows(pid()).size();
        xdo({u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()), u"mousedown"_s, u"3"_s});
        if (!QTest::qWaitFor([&] { return g_session->visibleWindows(pid()).size() > windowsBefore; }))
            return false;
        xdo(QStringList{u"mouseup"_s, u"3"_s, u"key"_s} + keys);
        return QTest::qWaitFor([&] { return g_session->visibleWindows(pid()).size() <= windowsBefore + 1; });
    }

private:
    const int m_scale;
    QTemporaryDir m_folder;
    QString m_settingsPath;
    bool m_inPlace = false;
    QProcess m_process;
};

void click(QPoint at, int button = 1)
{
    xdo({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, QString::number(button)});
}

void drag(QPoint from, QPoint to)
{
    xdo({u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s,
         u"mousemove"_s, QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2),
         u"mousemove"_s, QString::number(to.x()), QString::number(to.y()), u"mouseup"_s, u"1"_s});
}

constexpr QPoint BodyPoint{90, 175};     // the handset's black body, away from every key
constexpr QPoint Key1{54, 202};          // the centre of key 1
constexpr QPoint Key5{90, 233};          // the centre of key 5
constexpr QPoint LampCentre{56, 38};     // the centre of the port lamp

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
    void sessionEndSavesNothing();
    void screenAtTwiceTheDensity();
};

void RealWindowsTest::initTestCase()
{
    if (!g_session)
        QSKIP("no X display for the real-window tests");
}

void RealWindowsTest::handsetOutlineAndDragging()
{
    WindowBeneath beneath;
    beneath.show();
    QVERIFY(QTest::qWaitForWindowExposed(&beneath));
    PtyDevice device;
    QVERIFY(device.isValid());
    ProgramRun run("[Devices]\nCOM1=" + device.portPath().toLocal8Bit() + "\n[Form]\nLeft=120\nTop=80\n");
    QVERIFY(run.isStarted());

    QTRY_VERIFY(!run.handset().isEmpty());
    QCOMPARE(run.handsetGeometry(), QRect(120, 80, 319, 537));
    const QPoint origin(120, 80);

    // Outside the outline the clicks reach the window beneath; on the body they do not.
    click(origin + BodyPoint, 3);  // the right button does nothing on the handset
    click(origin + QPoint(0, 80));
    click(origin + QPoint(250, 300));
    click(origin + QPoint(90, 450));
    QTRY_COMPARE(beneath.presses.size(), 3);
    QCOMPARE(beneath.presses, (QList<QPoint>{origin + QPoint(0, 80), origin + QPoint(250, 300), origin + QPoint(90, 450)}));

    // A drag on the body moves the handset; one starting on a key does not.
    drag(origin + BodyPoint, origin + BodyPoint + QPoint(60, 40));
    QTRY_VERIFY(run.handsetGeometry().topLeft() == QPoint(180, 120));
    const QPoint moved(180, 120);
    drag(moved + Key5, moved + Key5 + QPoint(-50, 30));
    // A second drag on the body: had the first moved the window, this one would not end here.
    drag(moved + BodyPoint, moved + BodyPoint + QPoint(10, 0));
    QTRY_VERIFY(run.handsetGeometry().topLeft() == moved + QPoint(10, 0));
    // Released outside the key, the press sent nothing: the next frame is the one of a key
    // clicked now.
    click(moved + QPoint(10, 0) + Key1);
    QCOMPARE(device.receive(3), QByteArray("\x55\x08\x01", 3));
}

void RealWindowsTest::endToEnd()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    ProgramRun run("[Devices]\nCOM1=" + device.portPath().toLocal8Bit() + "\n[Form]\nLeft=100\nTop=60\n");
    QVERIFY(run.isStarted());
    QTRY_VERIFY(!run.handset().isEmpty() && run.trayIcon());
    const QPoint origin(100, 60);

    // A key sends its frame.
    click(origin + Key5);
    QCOMPARE(device.receive(3), QByteArray("\x55\x08\x05", 3));

    // "Show DEBUG" from the tray menu shows the console beside the handset.
    QVERIFY(run.chooseFromTrayMenu({u"Down"_s, u"Down"_s, u"Return"_s}));
    QTRY_VERIFY(!run.console().isEmpty());
    QCOMPARE(g_session->geometry(run.console())->topLeft(), origin + QPoint(185, -4));

    // The device answers; the line shows in the console (copied out of it with the keyboard).
    QVERIFY(device.send("hello from the box\r\n"));
    click(origin + QPoint(185 + 53 + 100, -4 + 37 + 100));
    const auto copiedText = [] {
        xdo({u"key"_s, u"ctrl+a"_s, u"ctrl+c"_s});
        return g_session->clipboard();
    };
    QTRY_COMPARE(copiedText(), u"<=hello from the box\n"_s);

    // A double-click on the tray icon hides the handset, the next one shows it where it was.
    const QPoint icon = run.trayIcon()->center();
    const auto doubleClickIcon = [&] {
        xdo({u"mousemove"_s, QString::number(icon.x()), QString::number(icon.y()), u"click"_s,
             u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s});
    };
    doubleClickIcon();
    QTRY_VERIFY(run.handset().isEmpty());
    QVERIFY(!run.console().isEmpty());
    doubleClickIcon();
    QTRY_VERIFY(!run.handset().isEmpty());
    QCOMPARE(run.handsetGeometry().topLeft(), origin);

    // Moved, then "Exit": the program ends and the position is saved.
    drag(origin + BodyPoint, origin + BodyPoint + QPoint(30, 20));
    QTRY_VERIFY(run.handsetGeometry().topLeft() == origin + QPoint(30, 20));
    QVERIFY(run.chooseFromTrayMenu({u"Up"_s, u"Return"_s}));
    QVERIFY(run.process().waitForFinished(5000));
    QCOMPARE(run.process().exitCode(), 0);
    QVERIFY(run.settings().contains("[Form]\nLeft=130\nTop=80\n"));
}

void RealWindowsTest::sessionEndSavesNothing()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    ProgramRun run("[Devices]\nCOM1=" + device.portPath().toLocal8Bit() + "\n[Form]\nLeft=100\nTop=60\n");
    QVERIFY(run.isStarted());
    QTRY_VERIFY(!run.handset().isEmpty());
    const QByteArray atStart = run.settings();
    drag(QPoint(100, 60) + BodyPoint, QPoint(100, 60) + BodyPoint + QPoint(40, 40));
    QTRY_VERIFY(run.handsetGeometry().topLeft() == QPoint(140, 100));

    ::kill(pid_t(run.pid()), SIGTERM);

    QVERIFY(run.process().waitForFinished(5000));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.settings(), atStart);
}

void RealWindowsTest::screenAtTwiceTheDensity()
{
    // Everything lies where the layout puts it, in screen pixels twice the layout's.
    WindowBeneath beneath;
    beneath.show();
    QVERIFY(QTest::qWaitForWindowExposed(&beneath));
    PtyDevice device;
    QVERIFY(device.isValid());
    ProgramRun run("[Devices]\nCOM1=" + device.portPath().toLocal8Bit() + "\n[Form]\nLeft=60\nTop=20\n", 2);
    QVERIFY(run.isStarted());
    QTRY_VERIFY(!run.handset().isEmpty());
    const QPoint origin(120, 40);
    QCOMPARE(run.handsetGeometry(), QRect(origin, QSize(638, 1074)));

    // The outline: beside the body the clicks reach the window beneath, on it they do not.
    click(origin + QPoint(0, 80) * 2);
    click(origin + BodyPoint * 2);
    click(origin + QPoint(250, 300) * 2);
    QTRY_COMPARE(beneath.presses.size(), 2);
    QCOMPARE(beneath.presses, (QList<QPoint>{origin + QPoint(0, 80) * 2, origin + QPoint(250, 300) * 2}));

    // A key sends its frame, and the lamp turns from grey to green.
    const QRgb closedLamp = screenPixel(origin + LampCentre * 2);
    click(origin + Key5 * 2);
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
