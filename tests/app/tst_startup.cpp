// Starting and ending the program: what the settings file decides at start, what is saved
// when the handset closes, and how a settings file that cannot be written is handled.

#include "link/com_port.h"
#include "message_box_catcher.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/cool_tray_icon.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/image.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// Tests of start-up and exit that build the program's forms in this process. Each test writes or
// removes the settings file, creates the forms, then compares the chosen port, the window
// position, the port marks and the file's bytes. After each test, cleanup destroys the forms and
// removes the file, so the next test starts with neither. Write failures are caught by
// MessageBoxCatcher and compared with writeFailure's text. shutdownClosesThePort uses a
// pseudo-terminal device to check that destroying the forms frees the port.
QString writeFailure()
{
    // The expected text shows settingsPath with native separators, as the caught box text must.
    return u"Unable to write to %1."_s.arg(QDir::toNativeSeparators(settingsPath()));
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void firstStartCreatesTheSettingsFile();
    void startupPortNumber_data();
    void startupPortNumber();
    void positionComesFromTheSettings_data();
    void positionComesFromTheSettings();
    void startupKeepsForeignSettings();
    void startupLeavesSavedSettingsAlone();
    void startupWithWriteProtectedSettings();
    void exitSavesThePosition();
    void exitFromTheHiddenHandsetSavesTheLastPosition();
    void exitWithWriteProtectedSettingsKeepsRunning();
    void shutdownClosesThePort();
};

void StartupTest::cleanup()
{
    destroyForms();
    removeSettings();
}

void StartupTest::firstStartCreatesTheSettingsFile()
{
    removeSettings();
    createForms();

    // With no file, start-up writes the defaults (port 1, position 60,60), and the forms take the
    // same values.
    QCOMPARE(readSettings(), QByteArray("[Port]\nCOM=1\n\n[Form]\nLeft=60\nTop=60\n"));
    QCOMPARE(Form1->pos(), QPoint(60, 60));
    QCOMPARE(Form1->ComPort1->Port(), TPort::COM1);
    // The marks have one character per port, with x on the chosen one.
    QCOMPARE(portMarks(), u"x---"_s);
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form1->DEBUG->text(), u"Show DEBUG"_s);
    QCOMPARE(Form1->ShowRemote1->text(), u"Hide REMOTE"_s);
}

void StartupTest::startupPortNumber_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<TPort>("port");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("3") << QByteArray("3") << TPort::COM3 << u"--x-"_s << QByteArray("3");
    QTest::newRow("0: no port") << QByteArray("0") << TPort::COM1 << u"----"_s << QByteArray("0");
    QTest::newRow("5: no port") << QByteArray("5") << TPort::COM1 << u"----"_s << QByteArray("5");
    // Only the low 8 bits count: 257 gives 1 and 260 gives 4, and the reduced number is written
    // back. -1 becomes 255, which, like 0 and 5, marks no port while Port() stays COM1. "$2" reads
    // as hexadecimal 2, and unreadable text falls back to 1.
    QTest::newRow("257: low 8 bits") << QByteArray("257") << TPort::COM1 << u"x---"_s << QByteArray("1");
    QTest::newRow("260: low 8 bits") << QByteArray("260") << TPort::COM4 << u"---x"_s << QByteArray("4");
    QTest::newRow("-1: 255") << QByteArray("-1") << TPort::COM1 << u"----"_s << QByteArray("255");
    QTest::newRow("hexadecimal") << QByteArray("$2") << TPort::COM2 << u"-x--"_s << QByteArray("2");
    QTest::newRow("garbage: default 1") << QByteArray("abc") << TPort::COM1 << u"x---"_s << QByteArray("1");
}

void StartupTest::startupPortNumber()
{
    QFETCH(QByteArray, saved);
    QFETCH(TPort, port);
    QFETCH(QString, marks);
    QFETCH(QByteArray, written);
    // The [Form] values are fixed, so the COM line is the only part of the file that can differ
    // when it is written back.
    writeSettings("[Port]\nCOM=" + saved + "\n\n[Form]\nLeft=10\nTop=20\n");

    createForms();

    QCOMPARE(Form1->ComPort1->Port(), port);
    QCOMPARE(portMarks(), marks);
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    // The file now holds the reduced number, for example "257" becomes "1".
    QCOMPARE(readSettings(), "[Port]\nCOM=" + written + "\n\n[Form]\nLeft=10\nTop=20\n");
}

void StartupTest::positionComesFromTheSettings_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QPoint>("position");
    // Positions are used as saved, including ones partly or far off screen.
    QTest::newRow("on screen") << QByteArray("Left=300\nTop=200\n") << QPoint(300, 200);
    QTest::newRow("partly off screen") << QByteArray("Left=-200\nTop=5\n") << QPoint(-200, 5);
    QTest::newRow("far off screen") << QByteArray("Left=50000\nTop=40000\n") << QPoint(50000, 40000);
    // "1e3" and "0x" are not read as integers, so both coordinates fall back to the 60,60 default.
    QTest::newRow("unreadable values") << QByteArray("Left=1e3\nTop=0x\n") << QPoint(60, 60);
}

void StartupTest::positionComesFromTheSettings()
{
    QFETCH(QByteArray, form);
    QFETCH(QPoint, position);
    writeSettings("[Form]\n" + form);

    createForms();

    QCOMPARE(Form1->pos(), position);
}

void StartupTest::startupKeepsForeignSettings()
{
    // Section and key names match without regard to case, so [port] com=2 selects COM2 and no
    // [Port] section is added.
    const QByteArray foreign = "; written by hand\n[Devices]\nCOM2=/dev/ttyUSB0\n\n[port]\ncom=2\n\n[Extra]\nkey=value\n";
    writeSettings(foreign);

    createForms();

    QCOMPARE(Form1->ComPort1->Port(), TPort::COM2);
    // The existing text stays byte for byte, and only the missing [Form] section is appended after
    // it.
    QCOMPARE(readSettings(), "; written by hand\n[Devices]\nCOM2=/dev/ttyUSB0\n\n[port]\ncom=2\n\n[Extra]\nkey=value\n"
                             "\n[Form]\nLeft=60\nTop=60\n");
}

void StartupTest::startupLeavesSavedSettingsAlone()
{
    // The file holds what start-up would save: it is neither rewritten nor replaced.
    const QByteArray saved = "[Port]\nCOM=2\n[Form]\nLeft=70\nTop=80\n";
    writeSettings(saved);
    // The modification time is set an hour back, so a rewrite with the same bytes would still show
    // in the time compared at the end.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    createForms();

    QCOMPARE(Form1->ComPort1->Port(), TPort::COM2);
    QCOMPARE(Form1->pos(), QPoint(70, 80));
    QCOMPARE(readSettings(), saved);
    QCOMPARE(QFileInfo(settingsPath()).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
}

void StartupTest::startupWithWriteProtectedSettings()
{
    const QByteArray saved = "[Port]\nCOM=2\n[Form]\nLeft=70\nTop=80\n";
    writeSettings(saved);
    writeProtectSettings();
    MessageBoxCatcher catcher;

    createForms();

    // A write-protected file gives exactly one failure box at start-up and is left unchanged.
    QCOMPARE(catcher.texts(), QStringList{writeFailure()});
    // Start-up went on: the saved port is chosen, the window placed, the console created.
    QCOMPARE(Form1->ComPort1->Port(), TPort::COM2);
    QCOMPARE(portMarks(), u"-x--"_s);
    QCOMPARE(Form1->pos(), QPoint(70, 80));
    QVERIFY(Form2);
    QCOMPARE(readSettings(), saved);
}

void StartupTest::exitSavesThePosition()
{
    removeSettings();
    createForms();
    Form1->show();
    Form1->move(123, 45);

    // Exit hides the handset and saves the position it was moved to.
    Form1->Exit3->trigger();

    QVERIFY(!Form1->isVisible());
    QCOMPARE(readSettings(), QByteArray("[Port]\nCOM=1\n\n[Form]\nLeft=123\nTop=45\n"));
}

void StartupTest::exitFromTheHiddenHandsetSavesTheLastPosition()
{
    removeSettings();
    createForms();
    Form1->show();
    Form1->move(321, 54);
    // ShowRemote1 hides the handset, and the position saved on Exit is the one it had before
    // hiding.
    Form1->ShowRemote1->trigger();
    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());

    Form1->Exit3->trigger();

    QCOMPARE(readSettings(), QByteArray("[Port]\nCOM=1\n\n[Form]\nLeft=321\nTop=54\n"));
}

void StartupTest::exitWithWriteProtectedSettingsKeepsRunning()
{
    removeSettings();
    createForms();
    Form1->show();
    writeProtectSettings();
    MessageBoxCatcher catcher;

    // Each Exit tries to save again and fails again, so two triggers give two boxes, and the
    // handset stays visible.
    Form1->Exit3->trigger();
    Form1->Exit3->trigger();

    QCOMPARE(catcher.texts(), QStringList(2, writeFailure()));
    QVERIFY(Form1->isVisible());
}

void StartupTest::shutdownClosesThePort()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    // The settings map COM1 to the pseudo-terminal, and ShowConsole opens it.
    writeSettings(devicesSection({{1, device.portPath()}}));
    createForms();
    Form2->ShowConsole();
    QVERIFY(Form1->ComPort1->ComIsOpen());
    // The device still has data in flight when the forms are destroyed, so closing must not wait
    // for the data to drain.
    QVERIFY(device.send("still talking\r\n"));

    destroyForms();

    // The device is free again: another program can have it for exclusive use.
    TComPort other;
    other.SetDeviceResolver([&](TPort) { return device.portPath(); });
    other.ComOpen();
    QVERIFY(other.ComIsOpen());
}

KALVENTO_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
