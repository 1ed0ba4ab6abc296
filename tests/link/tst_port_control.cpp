// Opening, closing and choosing the serial port from the menu, with a pseudo-terminal as the
// device, and the port state display (caption and lamps) following.

#include "message_box_catcher.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "link/com_port.h"
#include "ui/form1.h"
#include "ui/console_view.h"
#include "ui/form2.h"
#include "ui/image.h"
#include "ui/port_failure_detail.h"

#include <QAction>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <sys/file.h>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// A key frame reaches the device that the port is open on.
void expectFrameOn(PtyDevice &device)
{
    // The click writes key 5's frame through whichever device the port has open; comparing three
    // bytes read from the given device fails when the frame went to the other pseudo-terminal.
    Form1->CoolButton5Click();
    QCOMPARE(device.receive(3), QByteArray("\x55\x08\x05", 3));
}

} // namespace

// Drives the program's forms with COM1 and COM2 mapped to two pseudo-terminals and COM3 to a
// device that does not exist, then checks the port state, the menu marks, the saved settings and
// the messages shown.
class PortControlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void openAndCloseFromTheMenu();
    void selectAnotherPortWhileOpen();
    void selectTheSamePortWhileOpenReopensIt();
    void selectWhileClosedOpensNothing();
    void deviceThatCannotBeOpened();
    void reopeningTheNewPortFails();
    void ensurePortOpenKeepsAnOpenPort();
    void selectWithWriteProtectedSettings();
    void failureDetailSaysWhatToDo_data();
    void failureDetailSaysWhatToDo();
    void failureDetailShownBeneathTheMessage_data();
    void failureDetailShownBeneathTheMessage();

private:
    // Both devices live for the whole test case, not one test function, so bytes a test leaves
    // unread would reach the next one unless init drains them.
    PtyDevice m_com1;
    PtyDevice m_com2;
};

void PortControlTest::init()
{
    QVERIFY(m_com1.isValid() && m_com2.isValid());
    // Drain what the previous test function left, so each receive below sees only this test's
    // frame.
    m_com1.receiveAvailable();
    m_com2.receiveAvailable();
    // COM1 is selected and closed at the start of every test function; COM3 names MissingDevice,
    // the path behind the open failures below.
    writeSettings(devicesSection({{1, m_com1.portPath()}, {2, m_com2.portPath()}, {3, QString::fromLatin1(MissingDevice)}})
                  + "[Port]\nCOM=1\n");
    createForms();
}

void PortControlTest::cleanup()
{
    // Forms go first, so nothing still running writes settings after they are removed.
    destroyForms();
    removeSettings();
}

void PortControlTest::openAndCloseFromTheMenu()
{
    QVERIFY(displayShowsClosed());

    // open1 toggles: this trigger opens the port, the second one below closes it.
    Form1->open1->trigger();
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());
    expectFrameOn(m_com1);

    Form1->open1->trigger();
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
}

void PortControlTest::selectAnotherPortWhileOpen()
{
    Form1->open1->trigger();

    // Choosing COM2 while COM1 is open closes the old device and opens the new one in a single
    // step.
    Form1->COM21->trigger();

    QVERIFY(Form1->ComPort1->ComIsOpen());
    QCOMPARE(Form1->ComPort1->Port(), TPort::COM2);
    QVERIFY(displayShowsOpen());
    // portMarks has one character per port entry, with x at the selected one: here the second.
    QCOMPARE(portMarks(), u"-x--"_s);
    QVERIFY(readSettings().contains("[Port]\nCOM=2\n"));
    expectFrameOn(m_com2);
    // Nothing reached COM1, so the frame went only to the new device.
    QVERIFY(m_com1.receiveAvailable().isEmpty());

    // Replies now come from the new device, read by the new port's event thread.
    Form2->ShowConsole();
    QVERIFY(m_com2.send("from COM2\r\n"));
    QTRY_COMPARE(Form2->RichEdit1->toPlainText(), u"<=from COM2\n"_s);
}

void PortControlTest::selectTheSamePortWhileOpenReopensIt()
{
    Form2->ShowConsole();
    // One write arrives in one read: once its first line shows, the rest has been read too.
    QVERIFY(m_com1.send("ready\r\nhalf a li"));
    QTRY_COMPARE(Form2->RichEdit1->toPlainText(), u"<=ready\n"_s);

    // Choosing the port already selected while it is open closes and reopens it, dropping the
    // buffered half line.
    Form1->COM11->trigger();

    QVERIFY(Form1->ComPort1->ComIsOpen());
    QCOMPARE(portMarks(), u"x---"_s);
    // The line begun before the port reopened went with it.
    QVERIFY(m_com1.send("whole line\r\n"));
    // Had the port not reopened, the second line would show as "half a liwhole line".
    QTRY_COMPARE(Form2->RichEdit1->toPlainText(), u"<=ready\n<=whole line\n"_s);
}

void PortControlTest::selectWhileClosedOpensNothing()
{
    // A selection while closed changes the port and saves it, but does not open it.
    Form1->COM21->trigger();

    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    QCOMPARE(Form1->ComPort1->Port(), TPort::COM2);
    QCOMPARE(portMarks(), u"-x--"_s);
    QVERIFY(readSettings().contains("[Port]\nCOM=2\n"));
}

void PortControlTest::deviceThatCannotBeOpened()
{
    Form1->COM31->trigger();
    MessageBoxCatcher catcher;

    // The catcher exists before the trigger, so it takes the message box the failed open shows;
    // code 2 is ENOENT, since the device path is missing.
    Form1->open1->trigger();

    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: 2)"_s});
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
}

void PortControlTest::reopeningTheNewPortFails()
{
    Form1->open1->trigger();
    // Snapshot before the switch: a failed reopen must leave COM=1 saved, although Port() now
    // reports COM3.
    const QByteArray settingsBefore = readSettings();
    MessageBoxCatcher catcher;

    Form1->COM31->trigger();

    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: 2)"_s});
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());  // the menu offers to open the port, which is closed
    QCOMPARE(Form1->ComPort1->Port(), TPort::COM3);
    QCOMPARE(portMarks(), u"--x-"_s);
    QCOMPARE(readSettings(), settingsBefore);
}

void PortControlTest::ensurePortOpenKeepsAnOpenPort()
{
    Form2->ShowConsole();
    QVERIFY(m_com1.send("ready\r\nfirst "));
    QTRY_COMPARE(Form2->RichEdit1->toPlainText(), u"<=ready\n"_s);

    // On a port already open this call does nothing; the half line "first " completing proves that
    // the buffer survived.
    Form1->EnsurePortOpen();
    QVERIFY(m_com1.send("second\r\n"));

    // Not reopened: the line begun before goes on.
    QTRY_COMPARE(Form2->RichEdit1->toPlainText(), u"<=ready\n<=first second\n"_s);
    QVERIFY(displayShowsOpen());
}

void PortControlTest::selectWithWriteProtectedSettings()
{
    Form1->open1->trigger();
    // Protected only after the open, so the only failure left is saving the new selection.
    writeProtectSettings();
    MessageBoxCatcher catcher;

    Form1->COM21->trigger();

    QCOMPARE(catcher.boxes().size(), 1);
    QVERIFY(catcher.texts().front().startsWith(u"Unable to write to "_s));
    // Switched all the same, only not saved.
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QCOMPARE(Form1->ComPort1->Port(), TPort::COM2);
    expectFrameOn(m_com2);
}

void PortControlTest::failureDetailSaysWhatToDo_data()
{
    QTest::addColumn<ComPortStep>("step");
    QTest::addColumn<int>("osError");
    QTest::addColumn<QStringList>("remedy");  // parts the advice must name; empty: no advice
    // The path is only text handed to portFailureDetail; for a missing device the advice must name
    // it together with the [Devices] entry to add.
    const QString settings = u"/home/tester/.config/kalvento/kalvento.ini"_s;
    QTest::newRow("missing device") << ComPortStep::Open << ENOENT
                                    << QStringList{u"[Devices]"_s, settings, u"COM1=/dev/ttyUSB0"_s};
    QTest::newRow("forbidden device") << ComPortStep::Open << EACCES
                                      << QStringList{u"dialout"_s, u"sudo adduser $USER dialout"_s,
                                                     u"log out and in again"_s};
    QTest::newRow("busy device") << ComPortStep::Open << EBUSY
                                 << QStringList{u"Another program holds the device"_s};
    QTest::newRow("line settings refused") << ComPortStep::SetLineState << EINVAL << QStringList{};
    QTest::newRow("write timed out") << ComPortStep::Write << ETIMEDOUT << QStringList{};
}

void PortControlTest::failureDetailSaysWhatToDo()
{
    QFETCH(ComPortStep, step);
    QFETCH(int, osError);
    QFETCH(QStringList, remedy);
    // A failure built directly, with no port involved, so every step and error can be checked
    // without a device.
    const EComPort failure(step, osError, u"/dev/ttyUSB0"_s);

    const QString detail = portFailureDetail(failure, u"/home/tester/.config/kalvento/kalvento.ini"_s);

    const QStringList lines = detail.split(u'\n');
    QCOMPARE(lines.value(0), u"Device: /dev/ttyUSB0"_s);
    QCOMPARE(lines.value(1), u"System: %1 (error %2)"_s.arg(QString::fromLocal8Bit(std::strerror(osError))).arg(osError));
    for (const QString &part : remedy)
        QVERIFY2(detail.contains(part), qPrintable(detail));
    // Advice lines follow the two fixed lines only for errors with a remedy; the last two rows
    // expect exactly two lines.
    QCOMPARE(lines.size() > 2, !remedy.isEmpty());
}

void PortControlTest::failureDetailShownBeneathTheMessage_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("remedy");
    QTest::newRow("missing device") << 3 << u"Unable to open com port (win error code: 2)"_s
                                    << u"[Devices] of %1"_s.arg(settingsPath());
    QTest::newRow("device locked by a serial terminal") << 1 << u"Unable to open com port (win error code: 16)"_s
                                                    << u"Another program holds the device"_s;
}

void PortControlTest::failureDetailShownBeneathTheMessage()
{
    QFETCH(int, port);
    QFETCH(QString, message);
    QFETCH(QString, remedy);
    // A serial terminal holds COM1's device by its advisory lock, on a descriptor of its own.
    QCOMPARE(::flock(m_com1.slaveFd(), LOCK_EX | LOCK_NB), 0);
    // Released at scope exit even when a comparison returns early, so COM1 is free for the next
    // test function.
    const auto letGo = qScopeGuard([this] { ::flock(m_com1.slaveFd(), LOCK_UN); });
    Form1->SelectPort(quint8(port));
    MessageBoxCatcher catcher;

    Form1->open1->trigger();

    QCOMPARE(catcher.texts(), QStringList{message});
    const QString detail = catcher.boxes().front().detail;
    // Port 1 reports the pseudo-terminal's path; the other row reports the missing device's path.
    const QString device = port == 1 ? m_com1.portPath() : QString::fromLatin1(MissingDevice);
    QVERIFY2(detail.startsWith(u"Device: %1\n"_s.arg(device)), qPrintable(detail));
    QVERIFY2(detail.contains(remedy), qPrintable(detail));
    // Shown line by line as written, so that no path is broken at a slash.
    QCOMPARE(catcher.boxes().front().detailLinesShown, detail.split(u'\n'));
    QVERIFY(displayShowsClosed());
}

KALVENTO_TEST_MAIN(PortControlTest)
#include "tst_port_control.moc"
