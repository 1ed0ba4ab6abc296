// Every key area sends its key frame to the device and echoes it in the visible console; the
// power key runs its longer sequence.

#include "control/key_table.h"
#include "control/remote_control_server.h"
#include "marker_key.h"
#include "message_box_catcher.h"
#include "test_requirement.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/cool_button.h"
#include "ui/cool_tray_icon.h"
#include "link/com_port.h"
#include "ui/form1.h"
#include "ui/console_view.h"
#include "ui/form2.h"
#include "ui/image.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <QSocketNotifier>

#include <cerrno>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;
using namespace std::chrono_literals;

namespace {

// Stands in for the program's own waits (the power key's, the write time-out), which
// programsOwnWaits checks: long enough for the device's end to see a frame during the wait.
constexpr std::chrono::milliseconds ShortWait = 200ms;

QString consoleText()
{
    return Form2->RichEdit1->toPlainText();
}

QString writeTimeoutText()
{
    return u"WriteFile function failed (win error code: %1)"_s.arg(ETIMEDOUT);
}

// Where the first torn key frame starts in what the device received, or -1 when it received
// whole frames only.
qsizetype firstTornFrame(const QByteArray &received)
{
    for (qsizetype at = 0; at < received.size(); at += 3) {
        if (received.size() - at < 3 || received[at] != '\x55' || received[at + 1] != '\x08'
            || quint8(received[at + 2]) > 0x1D)
            return at;
    }
    return -1;
}

// Keys as a script presses them while the device reads nothing, until one cannot go out whole;
// then the device reads everything it was sent. Whether that key left part of its frame with the
// device depends on where the driver's room ended (on Linux's pseudo-terminals it does).
// Returns what the device read, or an empty array when a key failed otherwise.
QByteArray pressKeysUntilOneTimesOut(PtyDevice &device)
{
    std::optional<ControlFailure> failure;
    for (int press = 0; !failure && press < 100000; ++press)
        failure = Form1->RemoteControl1->OnKeyPress(KeyTable::byArea(2 + press % 8));
    if (!failure || failure->text() != writeTimeoutText())
        return {};
    QByteArray received;
    QByteArray drained;
    while (!(drained = device.receiveAvailable()).isEmpty())
        received += drained;
    return received;
}

enum class Closing { ClosePort, SelectOtherPort, PowerKey };

// A key's click handler, as the handset names it (CoolButton5Click).
using KeyHandler = void (TForm1::*)();

} // namespace

Q_DECLARE_METATYPE(Closing)
Q_DECLARE_METATYPE(KeyHandler)

class KeyCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void programsOwnWaits();
    void keyAreaSendsItsFrame_data();
    void keyAreaSendsItsFrame();
    void everySendingHandlerSendsTheTablesCode_data();
    void everySendingHandlerSendsTheTablesCode();
    void keyWhileThePortIsClosedOpensIt();
    void keysWhileTheConsoleIsHiddenLeaveNothing();
    void keyWhenTheDeviceCannotBeOpened();
    void deviceThatGoesAwayClosesThePort();
    void deviceThatStopsReadingGetsOnlyWholeFrames();
    void frameOwedWhenThePortClosesGoesOutWhole_data();
    void frameOwedWhenThePortClosesGoesOutWhole();
    void powerKeyWithTheConsoleHidden();
    void powerKeyWithTheConsoleVisible();
    void powerKeyWhenTheDeviceCannotBeOpened();

private:
    std::unique_ptr<PtyDevice> m_device;
};

void KeyCommandsTest::init()
{
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid());
    writeSettings(devicesSection({{1, m_device->portPath()}, {2, QString::fromLatin1(MissingDevice)}}));
    createForms();
    Form1->PowerKeyWait = ShortWait;
    Form1->ComPort1->SetWriteTimeout(0ms, ShortWait);
    Form1->show();
}

void KeyCommandsTest::cleanup()
{
    destroyForms();
    removeSettings();
    m_device.reset();
}

void KeyCommandsTest::programsOwnWaits()
{
    // The windows as the program creates them, without the tests' short waits.
    destroyForms();
    createForms();

    // A key frame is three bytes: 100 ms for each and 1000 ms more.
    QCOMPARE(qint64(Form1->ComPort1->WriteTimeoutFor(3).count()), qint64(1300));
}

void KeyCommandsTest::keyAreaSendsItsFrame_data()
{
    QTest::addColumn<int>("keyArea");
    QTest::addColumn<int>("code");  // -1: sends nothing
    // The power key has tests of its own.
    for (int area = 1; area <= 29; ++area) {
        const std::optional<quint8> code = KeyTable::byArea(area).code;
        QTest::addRow("CoolButton%d", area) << area << (code ? int(*code) : -1);
    }
}

void KeyCommandsTest::everySendingHandlerSendsTheTablesCode_data()
{
    // The handlers as the handset names them, of the 28 keys that send a frame and do nothing
    // else (the power key has tests of its own); each must send the code the key table names for
    // its key area, the one every other part of the program (the socket, kalventoctl, the
    // accessible names) knows the key by.
    QTest::addColumn<int>("keyArea");
    QTest::addColumn<KeyHandler>("handler");
    const KeyHandler handlers[28] = {
        &TForm1::CoolButton1Click,  &TForm1::CoolButton2Click,  &TForm1::CoolButton3Click,
        &TForm1::CoolButton4Click,  &TForm1::CoolButton5Click,  &TForm1::CoolButton6Click,
        &TForm1::CoolButton7Click,  &TForm1::CoolButton8Click,  &TForm1::CoolButton9Click,
        &TForm1::CoolButton10Click, &TForm1::CoolButton11Click, &TForm1::CoolButton12Click,
        &TForm1::CoolButton13Click, &TForm1::CoolButton14Click, &TForm1::CoolButton15Click,
        &TForm1::CoolButton16Click, &TForm1::CoolButton17Click, &TForm1::CoolButton18Click,
        &TForm1::CoolButton19Click, &TForm1::CoolButton20Click, &TForm1::CoolButton21Click,
        &TForm1::CoolButton22Click, &TForm1::CoolButton23Click, &TForm1::CoolButton24Click,
        &TForm1::CoolButton25Click, &TForm1::CoolButton26Click, &TForm1::CoolButton27Click,
        &TForm1::CoolButton28Click,
    };
    for (int area = 1; area <= 28; ++area)
        QTest::addRow("CoolButton%dClick", area) << area << handlers[area - 1];
}

void KeyCommandsTest::everySendingHandlerSendsTheTablesCode()
{
    QFETCH(int, keyArea);
    QFETCH(KeyHandler, handler);
    const HandsetKey &key = KeyTable::byArea(keyArea);
    QVERIFY(key.code);

    (Form1->*handler)();

    // The marker's frame right behind: the handler sent one frame, its key's.
    QCOMPARE(MarkerKey::clickAndReceive(*m_device, 3), keyFrame(*key.code) + MarkerKey::frame());
}

void KeyCommandsTest::keyAreaSendsItsFrame()
{
    QFETCH(int, keyArea);
    QFETCH(int, code);
    Form2->ShowConsole();
    const QByteArray frame = code < 0 ? QByteArray() : keyFrame(quint8(code));
    const QString echo = code < 0 ? QString() : u"=>Keykode: %1\n"_s.arg(u"%1"_s.arg(code, 2, 16, QChar(u'0')).toUpper());

    clickKeyArea(keyArea);
    QCOMPARE(consoleText(), echo);

    // The marker: whatever the key sent arrives before the marker's frame. KEY_A tested, digit 2
    // stands in for it, whose frame differs from the key's.
    const int markerArea = keyArea == MarkerKey::Area ? 2 : MarkerKey::Area;
    const quint8 markerCode = *KeyTable::byArea(markerArea).code;
    QCOMPARE(MarkerKey::clickAndReceive(*m_device, frame.size(), markerArea), frame + keyFrame(markerCode));
    QCOMPARE(consoleText(), echo + u"=>Keykode: "_s + u"%1"_s.arg(markerCode, 2, 16, QChar(u'0')).toUpper() + u'\n');
}

void KeyCommandsTest::keyWhileThePortIsClosedOpensIt()
{
    QVERIFY(!Form1->ComPort1->ComIsOpen());

    clickKeyArea(13);

    QCOMPARE(m_device->receive(3), QByteArray("\x55\x08\x1d", 3));
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());
}

void KeyCommandsTest::keysWhileTheConsoleIsHiddenLeaveNothing()
{
    clickKeyArea(1);
    clickKeyArea(10);
    QCOMPARE(m_device->receive(6), QByteArray("\x55\x08\x01\x55\x08\x00", 6));

    Form2->ShowConsole();

    QCOMPARE(consoleText(), QString());
}

void KeyCommandsTest::keyWhenTheDeviceCannotBeOpened()
{
    Form1->COM21->trigger();
    MessageBoxCatcher catcher;

    clickKeyArea(5);

    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: 2)"_s});
    QVERIFY(displayShowsClosed());
}

void KeyCommandsTest::deviceThatGoesAwayClosesThePort()
{
    // COM3 is a link to the device, as udev or socat's link= make them: a device that comes back
    // may be a new one at the same path.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString link = folder.filePath(u"com3"_s);
    QVERIFY(QFile::link(m_device->portPath(), link));
    writeSettings(devicesSection({{3, link}}));
    Form1->COM31->trigger();
    Form2->ShowConsole();
    QVERIFY(m_device->send("hello\r\n"));
    QTRY_COMPARE(consoleText(), u"<=hello\n"_s);
    MessageBoxCatcher catcher;

    m_device->hangUp();

    QTRY_VERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    QCOMPARE(openDescriptorsOn(m_device->portPath()), 1);  // the test's own
    QCOMPARE(consoleText(), u"<=hello\n"_s);
    QVERIFY(catcher.boxes().isEmpty());

    // Nothing at the path: the key shows the usual failure and the port stays closed.
    QVERIFY(QFile::remove(link));
    clickKeyArea(5);
    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: 2)"_s});
    QVERIFY(displayShowsClosed());

    // The device is back (a new one at the same path): the key opens it and its frame goes out.
    PtyDevice replacement;
    QVERIFY(replacement.isValid());
    QVERIFY(QFile::link(replacement.portPath(), link));
    clickKeyArea(5);
    QCOMPARE(replacement.receive(3), QByteArray("\x55\x08\x05", 3));
    QVERIFY(displayShowsOpen());
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(consoleText(), u"<=hello\n=>Keykode: 05\n"_s);
    destroyForms();  // before the replacement device goes
}

void KeyCommandsTest::deviceThatStopsReadingGetsOnlyWholeFrames()
{
    Form2->ShowConsole();
    MessageBoxCatcher catcher;

    // The device reads nothing: keys until the driver has no room left for a frame.
    QList<quint8> pressed;
    for (int press = 0; catcher.boxes().isEmpty() && press < 100000; ++press) {
        const int key = 2 + press % 8;  // digits 2 to 9
        clickKeyArea(key);
        pressed.append(quint8(key));
    }
    QCOMPARE(catcher.boxes().size(), 1);
    // Two more that cannot go out whole either, whatever part of a frame the first left.
    clickKeyArea(2);
    clickKeyArea(3);
    QCOMPARE(catcher.boxes().size(), 3);
    for (const CaughtMessageBox &box : catcher.boxes())
        QCOMPARE(box.text, u"WriteFile function failed (win error code: %1)"_s.arg(ETIMEDOUT));

    // The device reads again; a last key's frame is the marker that everything has arrived.
    QByteArray received;
    const QByteArray marker("\x55\x08\x01", 3);
    auto readUntilMarker = [&] {
        for (;;) {
            const QByteArray more = m_device->receive(64 * 1024, std::chrono::milliseconds(200));
            received += more;
            if (received.endsWith(marker) && received.size() % 3 == 0)
                return true;
            if (more.isEmpty() && !Form1->ComPort1->ComIsOpen())
                return false;
        }
    };
    QByteArray drained;
    while (!(drained = m_device->receiveAvailable()).isEmpty())
        received += drained;
    clickKeyArea(1);
    QVERIFY(readUntilMarker());
    QCOMPARE(catcher.boxes().size(), 3);

    QCOMPARE(received.size() % 3, 0);
    QStringList echoes;
    for (qsizetype at = 0; at < received.size(); at += 3) {
        QCOMPARE(received.mid(at, 2), QByteArray("\x55\x08", 2));
        echoes.append(u"=>Keykode: "_s
                      + u"%1"_s.arg(int(quint8(received.at(at + 2))), 2, 16, QChar(u'0')).toUpper());
    }
    // The console keeps the newest lines; they echo the newest frames, in order.
    const ConsoleView *console = Form2->RichEdit1;
    QVERIFY(console->lineCount() > 0);
    QVERIFY(console->lineCount() <= echoes.size());
    const QStringList newest = echoes.mid(echoes.size() - console->lineCount());
    for (int line = 0; line < console->lineCount(); ++line)
        QCOMPARE(console->line(line), newest.at(line));
}

void KeyCommandsTest::frameOwedWhenThePortClosesGoesOutWhole_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<bool>("lineHeld");  // the device still takes nothing while the port closes

    const std::pair<const char *, Closing> closings[] = {
        {"Close PORT", Closing::ClosePort},
        {"COM3 selected", Closing::SelectOtherPort},
        {"power key", Closing::PowerKey},
    };
    for (const auto &[name, closing] : closings) {
        QTest::addRow("%s, device reading again", name) << closing << false;
        QTest::addRow("%s, line held", name) << closing << true;
    }
}

void KeyCommandsTest::frameOwedWhenThePortClosesGoesOutWhole()
{
    QFETCH(Closing, closing);
    QFETCH(bool, lineHeld);
    PtyDevice other;
    QVERIFY(other.isValid());
    writeSettings(devicesSection({{1, m_device->portPath()}, {3, other.portPath()}}));
    MessageBoxCatcher catcher;
    QByteArray received;
    // Part of a frame is owed, and the device reads again, or its line is held (as by a device
    // that sent XOFF to a driver obeying it), so that the rest cannot go out during the close.
    const auto leaveARestOwedAtTheClose = [&] {
        received += pressKeysUntilOneTimesOut(*m_device);
        if (lineHeld)
            ::tcflow(m_device->slaveFd(), TCOOFF);
    };

    if (closing == Closing::PowerKey) {
        // A script's keys during the power key's wait, once its frame has reached the device.
        QSocketNotifier powerFrameArrived(m_device->masterFd(), QSocketNotifier::Read);
        connect(&powerFrameArrived, &QSocketNotifier::activated, this, [&] {
            powerFrameArrived.setEnabled(false);
            received += m_device->receive(3);
            leaveARestOwedAtTheClose();
        });
        clickKeyArea(30);
    } else {
        Form1->open1->trigger();
        leaveARestOwedAtTheClose();
        (closing == Closing::ClosePort ? Form1->open1 : Form1->COM31)->trigger();
    }
    KALVENTO_REQUIRE(received.size() % 3 != 0,
                     u"the pseudo-terminal took %1 bytes, whole key frames only: no rest was owed"_s.arg(received.size()));

    // A rest that cannot go out whole within the write time-out is reported.
    QCOMPARE(catcher.texts(), lineHeld ? QStringList{writeTimeoutText()} : QStringList{});

    // The device reads again; back on its port, a last key is the marker that everything has
    // arrived. A rest still owed goes out ahead of it.
    if (lineHeld)
        QCOMPARE(::tcflow(m_device->slaveFd(), TCOON), 0);
    if (closing == Closing::ClosePort)
        Form1->open1->trigger();
    else if (closing == Closing::SelectOtherPort)
        Form1->COM11->trigger();
    clickKeyArea(1);
    const QByteArray marker("\x55\x08\x01", 3);
    QTRY_VERIFY(received.append(m_device->receiveAvailable()).endsWith(marker));

    QCOMPARE(firstTornFrame(received), qsizetype(-1));
    QCOMPARE(other.receiveAvailable(), QByteArray());
    QCOMPARE(catcher.boxes().size(), lineHeld ? 1 : 0);
}

void KeyCommandsTest::powerKeyWithTheConsoleHidden()
{
    clickKeyArea(30);

    QCOMPARE(m_device->receive(3), QByteArray("\x55\x08\x18", 3));
    // The console is shown, which opens the port again.
    QVERIFY(Form2->isVisible());
    QCOMPARE(consoleText(), QString());
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());
    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Show REMOTE"_s);
}

void KeyCommandsTest::powerKeyWithTheConsoleVisible()
{
    Form2->ShowConsole();
    // What the console shows during the power key's wait: looked at when the frame reaches the
    // device, which the test can notice only once the program's wait lets events run.
    QString duringTheWait;
    QByteArray frame;
    QSocketNotifier frameArrived(m_device->masterFd(), QSocketNotifier::Read);
    connect(&frameArrived, &QSocketNotifier::activated, this, [&] {
        frameArrived.setEnabled(false);
        duringTheWait = consoleText();
        frame = m_device->receive(3);
    });

    clickKeyArea(30);

    QCOMPARE(frame, QByteArray("\x55\x08\x18", 3));
    QCOMPARE(duringTheWait, u"=>Keykode: 18\n"_s);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(consoleText(), QString());
    QCOMPARE(Form1->DEBUG->text(), u"Show DEBUG"_s);
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Show REMOTE"_s);
}

void KeyCommandsTest::powerKeyWhenTheDeviceCannotBeOpened()
{
    Form1->COM21->trigger();
    MessageBoxCatcher catcher;

    clickKeyArea(30);

    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: 2)"_s});
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Hide REMOTE"_s);
}

KALVENTO_TEST_MAIN(KeyCommandsTest)
#include "tst_key_commands.moc"
