// The program driven by Debian's irsend through its remote-control socket, with a pseudo-terminal
// as the device: keys and their frames, the key list, the console's echo, failures that go back
// to the caller, and who may connect.

#include "client_run.h"
#include "control/remote_control_server.h"
#include "control/remote_control_socket.h"
#include "link/com_port.h"
#include "marker_key.h"
#include "message_box_catcher.h"
#include "program_run.h"
#include "program_waits.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "ui/console_view.h"
#include "ui/cool_button.h"
#include "ui/cool_tray_icon.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/image.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// Runs irsend on the program's own socket path, with the given arguments after "-d path". When
// asUser is given (as asNobody returns it), its words come first, so the first of them is the
// program started and irsend with its words becomes that program's command. With an empty asUser,
// irsend runs directly.
ClientRun irsend(const QStringList &arguments, const QStringList &asUser = {})
{
    const QStringList command = asUser + QStringList{u"irsend"_s, u"-d"_s, RemoteControlSocket::path()} + arguments;
    return runClient(command.first(), command.sliced(1));
}

// setpriv's words that run a command as nobody; empty when there is no such user.
QStringList asNobody()
{
    // getpwnam gives null when the system has no such user; the empty list then lets the caller
    // skip its test.
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        return {};
    // The uid and gid come from nobody's passwd entry, and --clear-groups drops root's
    // supplementary groups, so the command reaches files only as nobody would.
    return {u"setpriv"_s, u"--reuid=%1"_s.arg(nobody->pw_uid), u"--regid=%1"_s.arg(nobody->pw_gid),
            u"--clear-groups"_s};
}

// True only when chmod succeeded; the path goes to the system in the file system's encoding.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Drives the program's forms in this process through irsend on the socket. Each test starts with
// fresh settings that name a pseudo-terminal as port 1 and a missing device as port 2.
class RemoteControlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void irsendSendsKeys_data();
    void irsendSendsKeys();
    void irsendListsTheRemoteAndItsKeys_data();
    void irsendListsTheRemoteAndItsKeys();
    void echoInTheConsoleIsAClicks();
    void powerKeyRunsItsSequence();
    void refusedKeysSendNothing_data();
    void refusedKeysSendNothing();
    void portFailureGoesBackToTheCaller();
    void anotherUserCannotConnect();
    void secondCopyLeavesTheSocketToTheFirst();

private:
    std::unique_ptr<PtyDevice> m_device;
};

// Skips every test when irsend is missing, naming the lirc package that provides it.
void RemoteControlTest::initTestCase()
{
    const QString missing = missingTool(u"irsend"_s, u"lirc"_s);
    KALVENTO_REQUIRE(missing.isEmpty(), missing);
}

void RemoteControlTest::init()
{
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid());
    // Port 2 is a device path that does not exist; portFailureGoesBackToTheCaller selects it to
    // make opening fail.
    writeSettings(devicesSection({{1, m_device->portPath()}, {2, QString::fromLatin1(MissingDevice)}}));
    createForms();
    Form1->show();
    // Waits until the server listens; an irsend run before that would find no socket.
    QTRY_VERIFY(Form1->RemoteControl1->IsListening());
}

void RemoteControlTest::cleanup()
{
    destroyForms();
    removeSettings();
    m_device.reset();
}

void RemoteControlTest::irsendSendsKeys_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frames");

    // Each expected frame is built by keyFrame from the key's code: KEY_5 is 0x05, KEY_OK 0x1D,
    // and --count=3 repeats KEY_A's 0x0A frame three times.
    QTest::newRow("one key") << QStringList{u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_5"_s} << keyFrame(0x05);
    QTest::newRow("two keys") << QStringList{u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_OK"_s, u"KEY_5"_s}
                              << keyFrame(0x1D) + keyFrame(0x05);
    QTest::newRow("count") << QStringList{u"--count=3"_s, u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_A"_s}
                           << keyFrame(0x0A) + keyFrame(0x0A) + keyFrame(0x0A);
    // Codes are taken as well as names: "0x1D", "0" and "1b" give the frames for 0x1D, 0x00 and
    // 0x1B.
    QTest::newRow("codes") << QStringList{u"SEND_ONCE"_s, u"kalvento"_s, u"0x1D"_s, u"0"_s, u"1b"_s}
                           << keyFrame(0x1D) + keyFrame(0x00) + keyFrame(0x1B);
}

void RemoteControlTest::irsendSendsKeys()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frames);

    const ClientRun run = irsend(arguments);

    QVERIFY2(run.finished && run.exitCode == 0, QByteArray(run.out + run.err).constData());
    // Takes exactly as many bytes as the expected frames, so a wrong or missing frame shows as a
    // mismatch here.
    QCOMPARE(m_device->receive(frames.size()), frames);
    // The marker key's frame must be the next bytes on the device, which shows irsend sent nothing
    // beyond the expected frames.
    QCOMPARE(MarkerKey::clickAndReceive(*m_device), MarkerKey::frame());
    // As a click does, the first key opened the port and lit the lamp.
    QVERIFY(displayShowsOpen());
}

void RemoteControlTest::irsendListsTheRemoteAndItsKeys_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("listed");

    // The two empty words make irsend send LIST without a remote or key; the answer is the one
    // remote.
    QTest::newRow("remotes") << QStringList{u"LIST"_s, QString(), QString()} << QByteArray("kalvento\n");
    // Each code is printed as 16 lowercase hex digits: KEY_OK's 0x1D as 000000000000001d.
    QTest::newRow("one key") << QStringList{u"LIST"_s, u"kalvento"_s, u"KEY_OK"_s}
                             << QByteArray("000000000000001d KEY_OK\n");
    // Every key that sends a frame, with its code; TV/SAT sends none.
    QTest::newRow("keys") << QStringList{u"LIST"_s, u"kalvento"_s, QString()}
                          << QByteArray("0000000000000001 KEY_1\n0000000000000002 KEY_2\n"
                                        "0000000000000003 KEY_3\n0000000000000004 KEY_4\n"
                                        "0000000000000005 KEY_5\n0000000000000006 KEY_6\n"
                                        "0000000000000007 KEY_7\n0000000000000008 KEY_8\n"
                                        "0000000000000009 KEY_9\n0000000000000000 KEY_0\n"
                                        "000000000000000f KEY_INFO\n0000000000000010 KEY_PROGRAM\n"
                                        "000000000000001d KEY_OK\n0000000000000019 KEY_UP\n"
                                        "000000000000001a KEY_DOWN\n000000000000001b KEY_LEFT\n"
                                        "000000000000001c KEY_RIGHT\n0000000000000011 KEY_EXIT\n"
                                        "0000000000000012 KEY_GOTO\n0000000000000015 KEY_SETUP\n"
                                        "0000000000000013 KEY_MENU\n0000000000000014 KEY_KPPLUS\n"
                                        "000000000000000a KEY_A\n000000000000000b KEY_B\n"
                                        "000000000000000c KEY_C\n000000000000000d KEY_D\n"
                                        "000000000000000e KEY_E\n0000000000000017 KEY_MUTE\n"
                                        "0000000000000018 KEY_POWER\n");
}

void RemoteControlTest::irsendListsTheRemoteAndItsKeys()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, listed);

    const ClientRun run = irsend(arguments);

    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
    // irsend ends what it prints with an empty line.
    QCOMPARE(run.out, listed + '\n');
    // Listing touches no device, so the port stays closed.
    QVERIFY(!Form1->ComPort1->ComIsOpen());
}

void RemoteControlTest::echoInTheConsoleIsAClicks()
{
    Form2->ShowConsole();

    QCOMPARE(irsend({u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_OK"_s}).exitCode, 0);
    // A click on key area 13 must give the same echo line and frame as irsend's KEY_OK did.
    clickKeyArea(13);

    QCOMPARE(Form2->RichEdit1->toPlainText(), u"=>Keykode: 1D\n=>Keykode: 1D\n"_s);
    // Six bytes are two frames of three bytes each, one from irsend and one from the click.
    QCOMPARE(m_device->receive(6), keyFrame(0x1D) + keyFrame(0x1D));
}

void RemoteControlTest::powerKeyRunsItsSequence()
{
    const ClientRun run = irsend({u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_POWER"_s});

    QVERIFY2(run.finished && run.exitCode == 0, QByteArray(run.out + run.err).constData());
    // KEY_POWER sends its one 0x18 frame; the checks below are the rest of its sequence.
    QCOMPARE(m_device->receive(3), keyFrame(0x18));
    // With the console hidden before: the port opened again by the console, the handset hidden.
    QVERIFY(Form2->isVisible());
    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Show REMOTE"_s);
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());
}

void RemoteControlTest::refusedKeysSendNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("reason");

    // One refusal through irsend and the socket; every refusal the requests may meet is in
    // tst_remote_control_server and tst_key_table.
    QTest::newRow("unknown key") << u"KEY_PLAY"_s << QByteArray("Unknown key \"KEY_PLAY\"");
}

void RemoteControlTest::refusedKeysSendNothing()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, reason);

    // Each key after a refused one is left out as well.
    const ClientRun run = irsend({u"SEND_ONCE"_s, u"kalvento"_s, key, u"KEY_1"_s});

    QVERIFY(run.finished);
    QVERIFY(run.exitCode != 0);
    // irsend prints the server's error text and then its empty line; the marker check below shows
    // that KEY_1, after the refused key, reached the device neither.
    QCOMPARE(run.out, reason + "\n\n");
    QCOMPARE(MarkerKey::clickAndReceive(*m_device), MarkerKey::frame());
}

void RemoteControlTest::portFailureGoesBackToTheCaller()
{
    // Selects port 2, the missing device, so the first key's attempt to open the port fails.
    Form1->COM21->trigger();
    // Records any message box shown meanwhile; none may be, as the failure goes back to irsend.
    MessageBoxCatcher catcher;

    const ClientRun run = irsend({u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_5"_s});

    QVERIFY(run.finished);
    QVERIFY(run.exitCode != 0);
    QCOMPARE(run.out, QByteArray("Unable to open com port (win error code: 2)\n\n"));
    QCOMPARE(catcher.boxes().size(), 0);
    QVERIFY(displayShowsClosed());
}

void RemoteControlTest::anotherUserCannotConnect()
{
    const QStringList nobody = asNobody();
    // Skipped unless run as root with a user nobody, since setpriv needs root to switch to another
    // uid.
    KALVENTO_REQUIRE(::getuid() == 0 && !nobody.isEmpty(),
                     u"connecting as another user takes root and the user nobody"_s);
    const QStringList sendKey{u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_5"_s};

    // The program's folder is private: where all above it lets others through, nobody cannot
    // reach the socket in it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is opened to others and the socket to anyone, so only the program's own
    // folder stands between nobody and the socket, and connect fails with "Permission denied".
    QVERIFY(setMode(runtime, 0711) && setMode(RemoteControlSocket::path(), 0777));
    const ClientRun refused = irsend(sendKey, nobody);
    QVERIFY(refused.finished);
    QVERIFY(refused.exitCode != 0);
    QVERIFY2(refused.err.contains("Permission denied"), refused.err.constData());

    // Even where the folder lets others through, the program turns them away as they connect.
    const QString folder = RemoteControlSocket::folder();
    // With the program's folder opened too, nobody reaches the socket; the program itself must
    // refuse it, shown here only by irsend's non-zero exit.
    QVERIFY(setMode(folder, 0711));
    const ClientRun turnedAway = irsend(sendKey, nobody);
    // The modes are restored before any check, since a failing check returns at once and would
    // leave the folders open for the tests that follow.
    QVERIFY(setMode(runtime, 0700) && setMode(folder, 0700));
    QVERIFY(turnedAway.finished);
    QVERIFY(turnedAway.exitCode != 0);

    // Neither attempt sent a frame: the marker's frame is the next thing the device receives.
    QCOMPARE(MarkerKey::clickAndReceive(*m_device), MarkerKey::frame());
}

void RemoteControlTest::secondCopyLeavesTheSocketToTheFirst()
{
    // The second copy is the real program, from a folder of its own with its own settings file.
    ProgramCopy copy;
    QVERIFY(copy.isValid());
    ProgramRun second(copy.executable());
    // The same runtime folder as this process, so the second copy finds the socket the forms here
    // already listen on.
    second.setEnvironmentVariable(u"XDG_RUNTIME_DIR"_s, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    second.setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    second.keepOutput();
    QVERIFY(second.start());
    QByteArray said;
    const QByteArray expected = "kalvento: another copy is running and takes the remote control at "
                                + QFile::encodeName(RemoteControlSocket::path()) + '\n';
    // Gathers its standard error until the expected message appears or the copy has ended; the
    // check below tells which of the two stopped the wait.
    QVERIFY(QTest::qWaitFor([&] {
        said += second.process().readAllStandardError();
        return said.contains(expected) || second.process().state() == QProcess::NotRunning;
    }, ProgramWaits::Start));
    QVERIFY2(said.contains(expected), said.constData());

    // The first copy still serves while the second runs: irsend's key reaches the device.
    QCOMPARE(irsend({u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_7"_s}).exitCode, 0);
    QCOMPARE(m_device->receive(3), keyFrame(0x07));

    // It ends without taking the socket with it, having said nothing more of its own.
    second.signal(SIGTERM);
    QVERIFY(second.endedInOrder());
    said += second.process().readAllStandardError();
    // Exactly one line from the program across all the second copy wrote: the one awaited above.
    QCOMPARE(said.count("kalvento:"), 1);
    // After the second copy ended, the socket still serves the first: another key reaches the
    // device.
    QCOMPARE(irsend({u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_8"_s}).exitCode, 0);
    QCOMPARE(m_device->receive(3), keyFrame(0x08));
}

KALVENTO_TEST_MAIN(RemoteControlTest)
#include "tst_remote_control.moc"
