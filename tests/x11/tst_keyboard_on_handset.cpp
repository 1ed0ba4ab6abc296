// The keyboard on the handset in a real window system: Xvfb with openbox, which gives the
// handset the focus when it is clicked, xdotool's keyboard as the user's, a pseudo-terminal as
// the device, and the keys sent through the socket with Debian's irsend as markers.

#include "client_run.h"
#include "program_run.h"
#include "program_waits.h"
#include "program_windows.h"
#include "pty_device.h"
#include "x_session.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

XSession *g_session = nullptr;

QByteArray frames(QByteArrayView codes)
{
    QByteArray sent;
    for (const char code : codes)
        sent += QByteArray("\x55\x08", 2) + code;
    return sent;
}

// A key area that sends nothing (TV/SAT): a click there only gives the handset the focus.
constexpr QPoint TvSatKey{90, 379};

} // namespace

class KeyboardOnHandsetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keyboardDrivesTheHandset();

private:
    QProcess m_openbox;
};

void KeyboardOnHandsetTest::initTestCase()
{
    KALVENTO_REQUIRE_X_SESSION(*g_session);
    for (const auto &[program, package] : {std::pair{u"openbox"_s, u"openbox"_s}, {u"xprop"_s, u"x11-utils"_s},
                                           {u"irsend"_s, u"lirc"_s}}) {
        const QString missing = missingTool(program, package);
        KALVENTO_REQUIRE(missing.isEmpty(), missing);
    }
    QVERIFY(g_session->startWindowManager(m_openbox));
}

void KeyboardOnHandsetTest::cleanupTestCase()
{
    endProcess(m_openbox);
}

void KeyboardOnHandsetTest::keyboardDrivesTheHandset()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy program("[Devices]\nCOM1=" + device.portPath().toLocal8Bit() + "\n[Form]\nLeft=100\nTop=60\n");
    QVERIFY(program.isValid());
    const QTemporaryDir runtimeFolder;
    ProgramRun run(program.executable());
    run.setEnvironmentVariable(u"XDG_RUNTIME_DIR"_s, runtimeFolder.path());
    QVERIFY(startOnDisplay(*g_session, run));
    const ProgramWindows windows(*g_session, run.pid());
    QTRY_VERIFY_WITH_TIMEOUT(!windows.handset().isEmpty(), ProgramWaits::Start);
    const QString handset = windows.handset();
    const QPoint origin = windows.handsetGeometry().topLeft();
    const auto key = [](const QString &name) { g_session->xdotool({u"key"_s, name}); };
    const auto markers = [&] {
        return runClient(u"irsend"_s, {u"-d"_s, runtimeFolder.path() + u"/kalvento/lircd"_s, u"SEND_ONCE"_s,
                                       u"kalvento"_s, u"KEY_5"_s, u"KEY_6"_s});
    };

    // A click gives the handset the keyboard.
    g_session->click(origin + TvSatKey);
    QTRY_COMPARE_WITH_TIMEOUT(g_session->xdotool({u"getactivewindow"_s}), handset, ProgramWaits::WindowChange);

    key(u"5"_s);
    QCOMPARE(device.receive(3), frames("\x05"));
    key(u"Return"_s);
    QCOMPARE(device.receive(3), frames("\x1D"));
    key(u"Up"_s);
    QCOMPARE(device.receive(3), frames("\x19"));

    // P alone is PROGR, Alt+P nothing; the next frame is the marker's.
    key(u"p"_s);
    QCOMPARE(device.receive(3), frames("\x10"));
    key(u"alt+p"_s);
    key(u"9"_s);
    QCOMPARE(device.receive(3), frames("\x09"));

    // A held arrow repeats until it comes up; after it, nothing of it between two keys sent
    // through the socket, which come further apart than its repeats.
    g_session->xdotool({u"keydown"_s, u"Down"_s});
    QByteArray held;
    QTRY_VERIFY_WITH_TIMEOUT((held += device.receiveAvailable()).size() >= 3 * 4, ProgramWaits::Answer);
    g_session->xdotool({u"keyup"_s, u"Down"_s});
    QCOMPARE(markers().exitCode, 0);
    held += device.receiveAvailable();
    QVERIFY2(held.endsWith(frames("\x05\x06")), held.toHex(' ').constData());
    QCOMPARE(held.chopped(6), frames(QByteArray(held.size() / 3 - 2, '\x1A')));

    // The power key with its Ctrl: the frame, and the handset goes into the tray.
    key(u"ctrl+p"_s);
    QCOMPARE(device.receive(3), frames("\x18"));
    QTRY_VERIFY_WITH_TIMEOUT(windows.handset().isEmpty(), ProgramWaits::WindowChange);
}

KALVENTO_X11_TEST_MAIN(KeyboardOnHandsetTest, g_session)

#include "tst_keyboard_on_handset.moc"
