// kalventoctl against the program's windows running in this test: the keys it sends reach the
// device in order and nothing more; the lines it follows carry their times, also while the
// console is hidden; it works the port as the menu does; and it says in one line why it failed.
// kalventoctl runs as a process of its own while the program serves it from this test's event
// loop, which keeps running while the test waits for it.

#include "client_run.h"
#include "control/local_socket_connection.h"
#include "control/local_socket_listener.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_server.h"
#include "control/remote_control_socket.h"
#include "marker_key.h"
#include "message_box_catcher.h"
#include "program_fixture.h"
#include "program_waits.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "link/com_port.h"
#include "ui/cool_button.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/image.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// The follower runs at UTC+05:45 (a POSIX TZ value, east being negative): a time of day printed
// in another zone, or in UTC, is off by hours and minutes.
constexpr char FollowerZone[] = "KVT-05:45";
// 5 h 45 min in seconds, 345 × 60 = 20700. Adding it to a UTC moment gives the clock the follower
// prints, so 10:00:00 UTC becomes 15:45:00.
constexpr int FollowerUtcOffset = (5 * 60 + 45) * 60;

// Group 1 is the printed time as HH:mm:ss.zzz and group 2 the record's text. Both anchors make a
// line with anything before the time or a short millisecond part fail.
const QRegularExpression TimeOfDayLine(uR"(^(\d\d:\d\d:\d\d\.\d{3}) (.*)$)"_s);
// Group 1 is the whole seconds, with any number of digits, group 2 exactly three digits of
// milliseconds and group 3 the text. For example, "+1.250 <=READY" gives 1, 250 and "<=READY".
const QRegularExpression RelativeLine(uR"(^\+(\d+)\.(\d{3}) (.*)$)"_s);

// True once any RemoteControlConnection child of the program's remote control reports isFollowing.
// Tests poll this before clicking keys, so the first record they count is certain to come after
// kalventoctl's FOLLOW was taken.
bool programHasFollower()
{
    const auto connections = Form1->RemoteControl1->findChildren<RemoteControlConnection *>();
    return std::any_of(connections.begin(), connections.end(),
                       [](const RemoteControlConnection *connection) { return connection->isFollowing(); });
}

// The date is dropped and only the time of day is kept, which is why isBetween has to handle
// bounds that straddle midnight.
QTime followerTimeOfDay(const QDateTime &moment)
{
    return moment.toUTC().addSecs(FollowerUtcOffset).time();
}

// Both ends are inclusive, so a record printed in the same millisecond as a bound still passes.
bool isBetween(QTime time, QTime earliest, QTime latest)
{
    // Across midnight the latest comes first.
    if (earliest <= latest)
        return earliest <= time && time <= latest;
    // For example, earliest 23:59:59.900 and latest 00:00:00.100: 23:59:59.950 passes by the first
    // half and 00:00:00.050 by the second, while 12:00 fails both.
    return time >= earliest || time <= latest;
}

// This is the exact standard-error text expected when no file exists at the default socket path.
// It is built from RemoteControlSocket::path(), so it follows whatever runtime folder the test
// runs in.
QByteArray notRunningLine()
{
    return "kalventoctl: Kalvento is not running (no remote-control socket at "
        + QFile::encodeName(RemoteControlSocket::path()) + "); start it with: kalvento\n";
}

// This is the text expected when a file is at the default path but nothing accepts connections
// there, as leaveSocketBehind makes it.
QByteArray leftBehindLine()
{
    return "kalventoctl: Kalvento is not running: the socket " + QFile::encodeName(RemoteControlSocket::path())
        + " is left from a copy that ended\n";
}

// A socket file nobody listens at, as a program that was killed leaves it.
bool leaveSocketBehind(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so a name shorter than sun_path keeps a terminating zero. A name
    // that would not fit is refused, and the caller's QVERIFY fails, rather than binding a cut-off
    // path.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    // Only the name's bytes are copied; the zeroed rest of sun_path ends it.
    std::copy(name.begin(), name.end(), address.sun_path);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file. Without listen() nothing will ever accept there, so a connect
    // to it is refused, as with a socket left by a killed program.
    const bool bound = descriptor != -1
        && ::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // Closing the descriptor does not remove the file, so it stays behind for kalventoctl to find.
    if (descriptor != -1)
        ::close(descriptor);
    // False when socket() failed or bind() did, for example because a file already exists at the
    // path.
    return bound;
}

// A stand-in for the program at its socket, of the test's own. Once the first request line has
// come on a connection, it writes answer there; then, with a repeated text, that text again and
// again as the client takes it; without one, it closes the connection once all is written. With
// a null answer it never answers, on any connection, and keeps each open.
class StandIn {
public:
    // The handler is connected before listen() at the end, so it is already in place for the first
    // connection.
    explicit StandIn(const QByteArray &answer, const QByteArray &repeated = {})
    {
        QObject::connect(&m_listener, &LocalSocketListener::connectionAccepted, &m_listener,
                         [this, answer, repeated](qintptr descriptor) {
            auto *client = new LocalSocketConnection(descriptor, 4096, 65536, &m_listener);
            // With a null answer the connection is accepted but never read. The client waits for
            // an answer that never comes, which is what the "never answered" rows with a 0.5 s
            // timeout rely on.
            if (answer.isNull())
                return;
            client->setReading(true);
            QObject::connect(client, &LocalSocketConnection::inputArrived, client, [this, client, answer, repeated] {
                // Handling waits for a whole first line: partial input returns here and is looked
                // at again on the next inputArrived. The "answered" property on the connection
                // itself makes each connection answered at most once, whatever it sends later.
                const qsizetype lineEnd = client->input().indexOf('\n');
                if (lineEnd < 0 || client->property("answered").toBool())
                    return;
                client->setProperty("answered", true);
                // The request is kept with its '\n', so answersThatMakeNoSense compares it with
                // "STATUS\n".
                m_requests.append(client->input().first(lineEnd + 1));
                client->write(answer);
                // Closing once all is written makes a cut-off answer look like the program ending
                // in the middle of one.
                if (repeated.isEmpty())
                    return client->closeWhenWritten();
                // This writes the repeated text until write() takes no more. The bytesWritten
                // connection calls it again each time the client drains some, so the stream goes
                // on for as long as the client reads.
                const auto writeMore = [client, repeated] {
                    while (client->write(repeated))
                        continue;
                };
                QObject::connect(client, &LocalSocketConnection::bytesWritten, client, writeMore);
                // The first call starts the stream right after the answer, without waiting for a
                // bytesWritten.
                writeMore();
            });
        });
        if (const std::optional<ControlFailure> failure = m_listener.listen(RemoteControlSocket::path()))
            m_listenFailure = failure->text();
    }

    // Why it does not listen; empty when it does.
    QString listenFailure() const { return m_listenFailure; }
    // The first line each connection sent, in the order they came.
    QByteArrayList requests() const { return m_requests; }

private:
    // Owns the listening socket and, as children, every accepted connection.
    LocalSocketListener m_listener;
    QString m_listenFailure;
    // Appended to by the connection handler as first lines arrive; requests() returns a copy.
    QByteArrayList m_requests;
};

// FOLLOW's answer as the program gives it, COM1 open; the stream lines follow it.
const QByteArray FollowAnswer = "BEGIN\nFOLLOW\nSUCCESS\nDATA\n3\nport COM1\nstate open\ndevice /dev/pts/9\nEND\n";

// kalventoctl as a process of its own; what it prints is collected as it comes.
class Ctl : public ClientProcess {
public:
    // The environment defaults to the test's own. followPrintsTheTimeOfDay passes one with TZ set,
    // so that only the follower runs in another zone.
    explicit Ctl(const QStringList &arguments,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
        : ClientProcess(QStringLiteral(KALVENTOCTL_EXE), arguments, environment)
    {
    }
};

} // namespace

// Each test starts from init's fresh forms, listening at the default socket, and two
// pseudo-terminal devices. Tests that talk to a StandIn or need no program call destroyForms
// first, so that the socket path is free or absent.
class KalventoctlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init before each test function and each data row, and cleanup after, so no row
    // sees another's forms, settings or device bytes.
    void init();
    void cleanup();

    // Each _data slot fills rows that the slot of the same name runs once per row, fetching
    // columns by name with QFETCH.
    void sendsKeys_data();
    void sendsKeys();
    void delayIsTheLeastPauseBetweenFrames_data();
    void delayIsTheLeastPauseBetweenFrames();
    void refusedKeysSendNothing_data();
    void refusedKeysSendNothing();
    void interruptedSendStopsThePresses();
    void wrongArguments_data();
    void wrongArguments();
    void helpGoesToStandardOutput();
    void listsKeysWithoutTheProgram_data();
    void listsKeysWithoutTheProgram();

    void followPrintsTheTimeOfDay_data();
    void followPrintsTheTimeOfDay();
    void followRelativeToTheFirstLine();
    void followAppendsToAFile_data();
    void followAppendsToAFile();
    void followOutputThatCannotBeWritten();

    void portSelectSavesTheChoice_data();
    void portSelectSavesTheChoice();
    void portOpenAndClose();
    void portFailureGoesToTheCaller();

    void programNotRunning_data();
    void programNotRunning();
    void answersThatMakeNoSense_data();
    void answersThatMakeNoSense();
    void hostileServerCannotHoldItUp_data();
    void hostileServerCannotHoldItUp();
    void followPrintsEveryKindOfRecord_data();
    void followPrintsEveryKindOfRecord();
    void jsonRecordIsOneLineForEveryReader();

private:
    // The port's opening is followed too: opened before, only the lines follow.
    void openPortBeforeFollowing();

    // This device stands at COM1, the port the settings select, so every key kalventoctl sends
    // arrives here.
    std::unique_ptr<PtyDevice> m_com1;
    // This device stands at COM2, so port select 2 has a real device to show in status.
    std::unique_ptr<PtyDevice> m_com2;
};

void KalventoctlTest::init()
{
    m_com1 = std::make_unique<PtyDevice>();
    m_com2 = std::make_unique<PtyDevice>();
    QVERIFY(m_com1->isValid() && m_com2->isValid());
    // COM1 and COM2 go to the two pseudo-terminals and COM3 to a device that does not exist, while
    // COM4 is left out of the settings. [Port] COM=1 selects COM1, which portMarks shows as
    // "x---".
    writeSettings(devicesSection({{1, m_com1->portPath()}, {2, m_com2->portPath()},
                                  {3, QString::fromLatin1(MissingDevice)}})
                  + "[Port]\nCOM=1\n");
    createForms();
    Form1->show();
    // Tests start kalventoctl straight away, so they wait here until the program's socket accepts
    // connections.
    QTRY_VERIFY(Form1->RemoteControl1->IsListening());
}

void KalventoctlTest::cleanup()
{
    // This undoes init, so the next test or row starts with no forms, no settings file and fresh
    // devices.
    destroyForms();
    removeSettings();
    m_com1.reset();
    m_com2.reset();
}

void KalventoctlTest::openPortBeforeFollowing()
{
    // The open action toggles the port, so it is pressed only when the display shows it closed;
    // pressing it on an open port would close it.
    if (!displayShowsOpen())  // showing the console opens it
        Form1->open1->trigger();
    // Opening before the follower connects keeps the open out of the lines a test counts.
    QVERIFY(displayShowsOpen());
}

void KalventoctlTest::sendsKeys_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("codes");  // of the frames, in order

    // 0x1d is KEY_OK's code, as the keys listing shows it.
    QTest::newRow("name") << QStringList{u"send"_s, u"KEY_OK"_s} << QByteArray("\x1d");
    QTest::newRow("name in small letters") << QStringList{u"send"_s, u"key_ok"_s} << QByteArray("\x1d");
    // The hexadecimal and decimal forms name the same value, 0x1d = 29.
    QTest::newRow("hexadecimal code") << QStringList{u"send"_s, u"0x1d"_s} << QByteArray("\x1d");
    QTest::newRow("decimal code") << QStringList{u"send"_s, u"29"_s} << QByteArray("\x1d");
    // A number after a key is taken as another key; only --count sets a count.
    QTest::newRow("decimal code last is a key, not the count")
        << QStringList{u"send"_s, u"KEY_5"_s, u"29"_s} << QByteArray("\x05\x1d");
    QTest::newRow("names and codes in order")
        << QStringList{u"send"_s, u"KEY_OK"_s, u"KEY_5"_s, u"0x1d"_s} << QByteArray("\x1d\x05\x1d");
    QTest::newRow("count") << QStringList{u"send"_s, u"KEY_5"_s, u"--count"_s, u"3"_s}
                           << QByteArray("\x05\x05\x05");
    // The count applies to each key in turn: KEY_1 twice, then 0x02 twice, giving 01 01 02 02.
    QTest::newRow("count for each key")
        << QStringList{u"send"_s, u"--count"_s, u"2"_s, u"KEY_1"_s, u"0x02"_s}
        << QByteArray("\x01\x01\x02\x02");
    // Even with no pause, the frames must arrive in the order the keys were given.
    QTest::newRow("no pause")
        << QStringList{u"send"_s, u"--delay"_s, u"0"_s, u"KEY_1"_s, u"KEY_2"_s, u"KEY_3"_s}
        << QByteArray("\x01\x02\x03");
    // A literal "\0" would make an empty QByteArray, since construction from a C string stops at
    // the first zero. The byte is therefore built with an explicit size of 1.
    QTest::newRow("key 0") << QStringList{u"send"_s, u"KEY_0"_s} << QByteArray(1, '\0');
}

void KalventoctlTest::sendsKeys()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, codes);

    Ctl ctl(arguments);
    QVERIFY(ctl.waitUntilFinished());

    // A successful send prints nothing on either stream.
    QCOMPARE(ctl.errorOutput(), QByteArray());
    QCOMPARE(ctl.exitCode(), 0);
    QCOMPARE(ctl.output(), QByteArray());
    const QByteArray frames = keyFrames(codes);
    // The result must be exactly the expected frames followed by the marker key's frame. Any extra
    // frame from kalventoctl would come before the marker and break the comparison.
    QCOMPARE(MarkerKey::clickAndReceive(*m_com1, frames.size()), frames + MarkerKey::frame());
}

// Three keys make two pauses, so the least time is twice the delay: 1200 ms for --delay 600.
void KalventoctlTest::delayIsTheLeastPauseBetweenFrames_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("leastMs");  // between the first frame and the last

    QTest::newRow("--delay")
        << QStringList{u"send"_s, u"--delay"_s, u"600"_s, u"KEY_1"_s, u"KEY_2"_s, u"KEY_3"_s}
        << qint64(2 * 600);
    QTest::newRow("the program's own")
        << QStringList{u"send"_s, u"KEY_1"_s, u"KEY_2"_s, u"KEY_3"_s}
        << qint64(2 * RemoteCommand::DefaultDelayMs);
}

void KalventoctlTest::delayIsTheLeastPauseBetweenFrames()
{
    QFETCH(QStringList, arguments);
    QFETCH(qint64, leastMs);

    // The timer starts before kalventoctl and stops after it ends, so it spans more than the first
    // to last frame. Only a lower bound can therefore be checked.
    QElapsedTimer running;
    running.start();
    Ctl ctl(arguments);
    QVERIFY(ctl.waitUntilFinished());

    QCOMPARE(ctl.exitCode(), 0);
    // All three frames went out while it ran; the pauses between them took at least this long.
    QCOMPARE_GE(running.elapsed(), leastMs);
    // The frames are read after kalventoctl has ended, and the marker after them shows that no
    // extra frame came.
    const QByteArray frames = keyFrames("\x01\x02\x03");
    QCOMPARE(MarkerKey::clickAndReceive(*m_com1, frames.size()), frames + MarkerKey::frame());
}

void KalventoctlTest::refusedKeysSendNothing_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("reason");  // the one line on standard error

    // One refusal of the program's, through kalventoctl (every refusal the requests may meet is in
    // tst_remote_control_server and tst_key_table), and the words kalventoctl refuses itself.
    QTest::newRow("unknown key after a good one")
        << QStringList{u"KEY_OK"_s, u"KEY_NOPE"_s} << QByteArray("Unknown key \"KEY_NOPE\"");
    // An argument holding a space is one key name and is refused whole rather than split into two
    // keys.
    QTest::newRow("two keys in one word")
        << QStringList{u"KEY_OK KEY_5"_s} << QByteArray("Unknown key \"KEY_OK KEY_5\"");
    // A line break must not make a second request of the rest.
    QTest::newRow("a request after a line break")
        << QStringList{u"KEY_OK\nPORT SELECT 2"_s} << QByteArray("Unknown key \"KEY_OK\\x0aPORT SELECT 2\"");
    // An empty argument is refused as an unknown key with an empty name.
    QTest::newRow("empty") << QStringList{QString()} << QByteArray("Unknown key \"\"");
}

void KalventoctlTest::refusedKeysSendNothing()
{
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, reason);

    Ctl ctl(QStringList{u"send"_s} + keys);
    QVERIFY(ctl.waitUntilFinished());

    // The refusal is one line, and the exit code is 1.
    QCOMPARE(ctl.errorOutput(), "kalventoctl: " + reason + '\n');
    QCOMPARE(ctl.exitCode(), 1);
    QCOMPARE(ctl.output(), QByteArray());
    // COM1 is still selected, so the text after the line break in one row did not become a PORT
    // SELECT request.
    QCOMPARE(portMarks(), u"x---"_s);
    // Only the marker arrives, so not even KEY_OK, given before the unknown key, went out.
    QCOMPARE(MarkerKey::clickAndReceive(*m_com1), MarkerKey::frame());
}

void KalventoctlTest::interruptedSendStopsThePresses()
{
    // Two minutes of presses, interrupted after the second: the program stops after the press
    // under way, and the next client's key comes next.
    Ctl ctl({u"send"_s, u"KEY_1"_s, u"--count"_s, u"600"_s});
    // The program runs in this test: it is served while the test waits for its frames.
    QByteArray frames;
    // Six bytes are two 3-byte frames, so at least two presses have reached the device before the
    // interruption.
    QVERIFY(QTest::qWaitFor([&] {
        frames += m_com1->receiveAvailable();
        return frames.size() >= 6;
    }, ProgramWaits::Client));
    // The interruption happens while hundreds of presses are still to come. The program has to
    // stop the series itself, since kalventoctl ending alone would not stop presses the program
    // already has.
    ctl.interrupt();
    QVERIFY(ctl.waitUntilFinished());

    // This KEY_2 has to follow the KEY_1 frames straight away; any further 01 frames before it
    // would mean the series went on.
    Ctl next({u"send"_s, u"KEY_2"_s});
    QVERIFY(next.waitUntilFinished());
    QCOMPARE(next.exitCode(), 0);
    // Whatever came after the wait loop's last read is added, so all frames are checked in one
    // comparison.
    frames += m_com1->receiveAvailable();
    // The interruption may have come just after the third press.
    QVERIFY2(frames == keyFrames("\x01\x01\x02") || frames == keyFrames("\x01\x01\x01\x02"),
             frames.toHex().constData());
}

void KalventoctlTest::wrongArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reason");

    // The limits checked here are: --count 1 to 600, --delay 0 to 60000 ms, hold --for more than 0
    // and at most 60 s, --timeout more than 0 and at most 86400 s, and port select 1 to 4.
    QTest::newRow("nothing") << QStringList{} << QByteArray("no command given");
    QTest::newRow("unknown command") << QStringList{u"press"_s, u"KEY_OK"_s}
                                     << QByteArray("unknown command \"press\"");
    QTest::newRow("send without keys") << QStringList{u"send"_s} << QByteArray("send needs at least one key");
    QTest::newRow("count 0") << QStringList{u"send"_s, u"KEY_OK"_s, u"--count"_s, u"0"_s}
                             << QByteArray("--count takes a number from 1 to 600, not \"0\"");
    // These rows use the --count=601 and --delay=-1 forms, so the joined spelling meets the same
    // range check.
    QTest::newRow("count 601") << QStringList{u"send"_s, u"KEY_OK"_s, u"--count=601"_s}
                               << QByteArray("--count takes a number from 1 to 600, not \"601\"");
    QTest::newRow("count not a number") << QStringList{u"send"_s, u"KEY_OK"_s, u"--count"_s, u"two"_s}
                                        << QByteArray("--count takes a number from 1 to 600, not \"two\"");
    QTest::newRow("delay 60001") << QStringList{u"send"_s, u"KEY_OK"_s, u"--delay"_s, u"60001"_s}
                                 << QByteArray("--delay takes milliseconds from 0 to 60000, not \"60001\"");
    QTest::newRow("delay negative") << QStringList{u"send"_s, u"KEY_OK"_s, u"--delay=-1"_s}
                                    << QByteArray("--delay takes milliseconds from 0 to 60000, not \"-1\"");
    // An option that belongs to another command, here follow's --relative, is refused by send.
    QTest::newRow("option of another command") << QStringList{u"send"_s, u"KEY_OK"_s, u"--relative"_s}
                                               << QByteArray("send takes no option \"--relative\"");
    QTest::newRow("unknown option of hold") << QStringList{u"hold"_s, u"KEY_OK"_s, u"--for"_s, u"1"_s, u"-x"_s}
                                            << QByteArray("hold takes no option \"-x\"");
    QTest::newRow("hold without --for") << QStringList{u"hold"_s, u"KEY_OK"_s}
                                        << QByteArray("hold needs --for SECONDS, more than 0 and at most 60");
    QTest::newRow("hold for 61 s") << QStringList{u"hold"_s, u"KEY_OK"_s, u"--for=61"_s}
                                   << QByteArray("hold takes --for SECONDS, more than 0 and at most 60, not \"61\"");
    QTest::newRow("timeout 0") << QStringList{u"status"_s, u"--timeout"_s, u"0"_s}
                               << QByteArray("--timeout takes seconds, more than 0 and at most 86400, not \"0\"");
    QTest::newRow("follow --all of one copy") << QStringList{u"-d"_s, u"box1"_s, u"follow"_s, u"--all"_s}
                                              << QByteArray("follow --all follows every copy and takes no -d");
    QTest::newRow("port without action") << QStringList{u"port"_s}
                                         << QByteArray("port takes open, close or select N");
    QTest::newRow("port select 5") << QStringList{u"port"_s, u"select"_s, u"5"_s}
                                   << QByteArray("port select takes a port from 1 to 4, not \"5\"");
    QTest::newRow("port select COM2") << QStringList{u"port"_s, u"select"_s, u"COM2"_s}
                                      << QByteArray("port select takes a port from 1 to 4, not \"COM2\"");
    QTest::newRow("port open 2") << QStringList{u"port"_s, u"open"_s, u"2"_s}
                                 << QByteArray("port open takes no argument \"2\"");
    QTest::newRow("status with an argument") << QStringList{u"status"_s, u"COM1"_s}
                                             << QByteArray("status takes no argument \"COM1\"");
    // This message has the wording of the command-line parser, not kalventoctl's own reasons.
    QTest::newRow("-d without a copy") << QStringList{u"-d"_s}
                                       << QByteArray("Missing value after '-d'.");
    // Two rows share this text: an empty -d, and --device= after the command, which shows that
    // --device is -d's long form and may follow the command.
    const QByteArray emptyName = "-d takes a copy's name or a socket's path (with a /): the copy's name is empty: a "
                                 "name is 1 to 32 of A-Z a-z 0-9 . _ -, not starting with . or -";
    QTest::newRow("-d empty") << QStringList{u"-d"_s, QString(), u"status"_s} << emptyName;
    QTest::newRow("-d empty after the command") << QStringList{u"status"_s, u"--device="_s} << emptyName;
    QTest::newRow("-d with a name that is not valid")
        << QStringList{u"-d"_s, u"box 3"_s, u"send"_s, u"KEY_OK"_s}
        << QByteArray("-d takes a copy's name or a socket's path (with a /): the copy's name \"box 3\" is "
                      "not valid: a name is 1 to 32 of A-Z a-z 0-9 . _ -, not starting with . or -");
    QTest::newRow("-d after the command, with a leading dash")
        << QStringList{u"status"_s, u"--device=-box"_s}
        << QByteArray("-d takes a copy's name or a socket's path (with a /): the copy's name \"-box\" is "
                      "not valid: a name is 1 to 32 of A-Z a-z 0-9 . _ -, not starting with . or -");
    // -d is refused when given twice, even once before and once after the command.
    QTest::newRow("-d twice") << QStringList{u"-d"_s, u"box1"_s, u"send"_s, u"-d"_s, u"box2"_s, u"KEY_OK"_s}
                              << QByteArray("-d given more than once");
    // -dbox1, with the value joined to the option, is still a -d and is refused for list.
    QTest::newRow("list with -d") << QStringList{u"-dbox1"_s, u"list"_s} << QByteArray("list takes no -d");
    QTest::newRow("list with an argument") << QStringList{u"list"_s, u"box1"_s}
                                           << QByteArray("list takes no argument \"box1\"");
}

void KalventoctlTest::wrongArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reason);

    Ctl ctl(arguments);
    QVERIFY(ctl.waitUntilFinished());

    // A usage error is one reason line followed by the usage text, which starts with send's
    // synopsis.
    const QStringList errorLines = Ctl::linesOf(ctl.errorOutput());
    QVERIFY(errorLines.size() > 1);
    QCOMPARE(errorLines.front(), u"kalventoctl: "_s + QString::fromUtf8(reason));
    QVERIFY(errorLines.at(1).startsWith(u"Usage: kalventoctl [-d NAME|PATH] send KEY..."_s));
    // Usage errors end with 2, while refusals and failures end with 1, so scripts can tell them
    // apart.
    QCOMPARE(ctl.exitCode(), 2);
    QCOMPARE(ctl.output(), QByteArray());
    // The port is still COM1, and only the marker's frame arrives, so nothing was sent.
    QCOMPARE(portMarks(), u"x---"_s);
    QCOMPARE(MarkerKey::clickAndReceive(*m_com1), MarkerKey::frame());
}

void KalventoctlTest::helpGoesToStandardOutput()
{
    Ctl ctl({u"--help"_s});
    QVERIFY(ctl.waitUntilFinished());

    QCOMPARE(ctl.exitCode(), 0);
    QCOMPARE(ctl.errorOutput(), QByteArray());
    const QString help = QString::fromUtf8(ctl.output());
    // Each command's synopsis must stand on a line of its own, as "kalventoctl " + synopsis +
    // newline.
    for (const QString &command : {u"[-d NAME|PATH] send KEY... [--count N] [--delay MS]"_s,
                                   u"[-d NAME|PATH] wait REGEX [--timeout SECONDS]"_s,
                                   u"[-d NAME|PATH] hold KEY --for SECONDS [--timeout SECONDS]"_s, u"keys"_s,
                                   u"[-d NAME|PATH] port open|close|select N [--timeout SECONDS]"_s,
                                   u"[-d NAME|PATH] status [--timeout SECONDS]"_s,
                                   u"[-d NAME|PATH] follow [--relative | --json] [--output FILE]"_s,
                                   u"follow --all [--relative | --json] [--output FILE]"_s,
                                   u"list [--timeout SECONDS]"_s})
        QVERIFY2(help.contains(u"kalventoctl "_s + command + u'\n'), qPrintable(command));
    // The help names the default socket path the test environment gives.
    QVERIFY(help.contains(RemoteControlSocket::path()));
}

void KalventoctlTest::listsKeysWithoutTheProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("legend");

    QTest::newRow("first") << u"KEY_1"_s << u"0x01"_s << u"1"_s;
    QTest::newRow("code 0") << u"KEY_0"_s << u"0x00"_s << u"0"_s;
    QTest::newRow("letters in the code") << u"KEY_OK"_s << u"0x1D"_s << u"OK"_s;
    QTest::newRow("legend of words") << u"KEY_GOTO"_s << u"0x12"_s << u"Dot and arrow"_s;
    // "-" in the code column marks a key that sends nothing.
    QTest::newRow("sends nothing") << u"KEY_TV"_s << u"-"_s << u"TV/SAT"_s;
    QTest::newRow("last") << u"KEY_POWER"_s << u"0x18"_s << u"Power"_s;
}

void KalventoctlTest::listsKeysWithoutTheProgram()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, legend);
    // No program runs, so the listing has to come from kalventoctl alone.
    destroyForms();

    Ctl ctl({u"keys"_s});
    QVERIFY(ctl.waitUntilFinished());

    QCOMPARE(ctl.exitCode(), 0);
    QCOMPARE(ctl.errorOutput(), QByteArray());
    const QStringList lines = ctl.outputLines();
    // There is one line per key.
    QCOMPARE(lines.size(), 30);
    // Three columns, each starting at the same place on every line.
    const QRegularExpressionMatch columns =
        QRegularExpression(u"^(\\S+ +)(\\S+ +)\\S"_s).match(lines.front());
    QVERIFY(columns.hasMatch());
    const qsizetype codeColumn = columns.capturedLength(1);
    const qsizetype legendColumn = codeColumn + columns.capturedLength(2);
    // Every line has a space just before each column start and a character at it, so all lines
    // keep the first line's widths.
    for (const QString &line : lines) {
        QVERIFY2(line.size() > legendColumn && line.at(codeColumn - 1) == u' '
                     && line.at(codeColumn) != u' ' && line.at(legendColumn - 1) == u' '
                     && line.at(legendColumn) != u' ',
                 qPrintable(line));
    }
    // The key is found by its first column; its code lies between the two column starts. The
    // legend is the rest of the line, so a legend of several words stays whole.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString &text) {
        return text.first(codeColumn).trimmed() == name;
    });
    QVERIFY(line != lines.end());
    QCOMPARE(line->sliced(codeColumn, legendColumn - codeColumn).trimmed(), code);
    QCOMPARE(line->sliced(legendColumn), legend);
}

void KalventoctlTest::followPrintsTheTimeOfDay_data()
{
    QTest::addColumn<bool>("consoleShown");
    QTest::newRow("console hidden") << false;
    QTest::newRow("console shown") << true;
}

void KalventoctlTest::followPrintsTheTimeOfDay()
{
    QFETCH(bool, consoleShown);
    // Showing the console also opens the port, and openPortBeforeFollowing then leaves it open.
    if (consoleShown)
        Form2->ShowConsole();
    openPortBeforeFollowing();
    // TZ is set in kalventoctl's environment only. A follower printing in the test's zone, or in
    // UTC, is off by the zone and fails the bounds.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TZ"_s, QString::fromLatin1(FollowerZone));
    Ctl ctl({u"follow"_s}, environment);
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);

    // A timestamp taken before each event is that record's lower bound, and afterAll is the shared
    // upper bound.
    const QDateTime beforeKey = QDateTime::currentDateTimeUtc();
    // Key area 5 sends code 05, which the follower prints as "=>Keykode: 05".
    clickKeyArea(5);
    const QDateTime beforeReply = QDateTime::currentDateTimeUtc();
    // The device's reply, ended by CR LF, comes out as "<=READY".
    QVERIFY(m_com1->send("READY\r\n"));
    // Each line comes out while the follower still runs: it flushes every one.
    QTRY_COMPARE_WITH_TIMEOUT(ctl.outputLines().size(), qsizetype(2), ProgramWaits::Client);
    const QDateTime beforeMissed = QDateTime::currentDateTimeUtc();
    // This is followed as "(2 lines missed)".
    Form1->RemoteControl1->PublishMissed(2);
    QTRY_COMPARE_WITH_TIMEOUT(ctl.outputLines().size(), qsizetype(3), ProgramWaits::Client);
    const QDateTime afterAll = QDateTime::currentDateTimeUtc();
    // The three lines were read while kalventoctl still ran, so it does not hold lines back until
    // it ends.
    QVERIFY(ctl.isRunning());

    const QStringList lines = ctl.outputLines();
    const QStringList texts{u"=>Keykode: 05"_s, u"<=READY"_s, u"(2 lines missed)"_s};
    const QList<QDateTime> earliest{beforeKey, beforeReply, beforeMissed};
    // Each printed time must lie between its event's start and afterAll, both in the follower's
    // zone. For example, a key clicked at 10:00:00.000 UTC allows 15:45:00.012 but not
    // 10:00:00.012.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch line = TimeOfDayLine.match(lines.at(i));
        QVERIFY2(line.hasMatch(), qPrintable(lines.at(i)));
        QCOMPARE(line.captured(2), texts.at(i));
        const QTime printed = QTime::fromString(line.captured(1), u"HH:mm:ss.zzz"_s);
        QVERIFY2(isBetween(printed, followerTimeOfDay(earliest.at(i)), followerTimeOfDay(afterAll)),
                 qPrintable(lines.at(i)));
    }

    // The program ends: so does the follower, having printed everything, the port's close and
    // the program's end last.
    destroyForms();
    // kalventoctl ends by itself once the program goes, with exit code 0.
    QVERIFY(ctl.waitUntilFinished());
    QCOMPARE(ctl.exitCode(), 0);
    QCOMPARE(ctl.errorOutput(), QByteArray());
    const QStringList all = ctl.outputLines();
    // The lines read earlier are still the first ones, and the port's close and the program's end
    // come after them.
    QCOMPARE(all.mid(0, lines.size()), lines);
    QStringList lastTexts;
    for (const QString &last : all.mid(lines.size()))
        lastTexts.append(TimeOfDayLine.match(last).captured(2));
    QCOMPARE(lastTexts, (QStringList{u"-- COM1 closed"_s, u"-- Kalvento ended"_s}));
}

void KalventoctlTest::followRelativeToTheFirstLine()
{
    openPortBeforeFollowing();
    Ctl ctl({u"follow"_s, u"--relative"_s});
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);

    // The timer starts before the click, so every offset, counted from the key's line, has to be
    // at most its elapsed time.
    QElapsedTimer sinceKey;
    sinceKey.start();
    clickKeyArea(5);
    QVERIFY(m_com1->send("READY\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(ctl.outputLines().size(), qsizetype(2), ProgramWaits::Client);
    Form1->RemoteControl1->PublishMissed(1);
    QTRY_COMPARE_WITH_TIMEOUT(ctl.outputLines().size(), qsizetype(3), ProgramWaits::Client);
    const qint64 elapsed = sinceKey.elapsed();

    const QStringList lines = ctl.outputLines();
    QCOMPARE(lines.front(), u"+0.000 =>Keykode: 05"_s);
    const QStringList texts{u"<=READY"_s, u"(1 lines missed)"_s};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch line = RelativeLine.match(lines.at(i));
        QVERIFY2(line.hasMatch(), qPrintable(lines.at(i)));
        QCOMPARE(line.captured(3), texts.at(i - 1));
        // This turns "+1.250" into 1 × 1000 + 250 = 1250 ms.
        const qint64 printedMs = line.captured(1).toLongLong() * 1000 + line.captured(2).toLongLong();
        QVERIFY2(printedMs <= elapsed, qPrintable(lines.at(i)));
    }
}

void KalventoctlTest::followAppendsToAFile_data()
{
    QTest::addColumn<QByteArray>("earlier");  // what the file holds before; null: no file
    QTest::newRow("new file") << QByteArray();
    QTest::newRow("existing file") << QByteArray("12:00:00.000 <=from before\n");
}

void KalventoctlTest::followAppendsToAFile()
{
    QFETCH(QByteArray, earlier);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile log(folder.filePath(u"session.log"_s));
    // The earlier text is written only for the existing-file row; for the other row the file does
    // not exist yet.
    if (!earlier.isNull()) {
        QVERIFY(log.open(QIODevice::WriteOnly));
        QCOMPARE(log.write(earlier), earlier.size());
        log.close();
    }
    // For the new-file row this is taken from a file that does not exist and is not used.
    const QFile::Permissions permissionsBefore = log.permissions();

    openPortBeforeFollowing();
    Ctl ctl({u"follow"_s, u"--output"_s, log.fileName()});
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);
    clickKeyArea(5);
    const auto written = [&log] {
        QFile reader(log.fileName());
        return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
    };
    // The wait ends when the file ends with a line break and differs from what it held, so a whole
    // new line has been added.
    QTRY_VERIFY_WITH_TIMEOUT(written().endsWith('\n') && written() != earlier, ProgramWaits::Client);
    QVERIFY(ctl.isRunning());

    const QByteArray text = written();
    // The earlier text is still at the start, so the file was appended to and not truncated.
    QVERIFY(text.startsWith(earlier));
    // What was added is exactly one timed line for the key.
    const QString added = QString::fromUtf8(text.sliced(earlier.size()));
    QVERIFY2(QRegularExpression(uR"(^\d\d:\d\d:\d\d\.\d{3} =>Keykode: 05\n$)"_s).match(added).hasMatch(),
             qPrintable(added));
    // A new file is made readable and writable by its owner alone, while an existing file keeps
    // the permissions it had.
    if (earlier.isNull())
        QCOMPARE(log.permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    else
        QCOMPARE(log.permissions(), permissionsBefore);
    // With --output nothing goes to standard output.
    QCOMPARE(ctl.output(), QByteArray());
}

void KalventoctlTest::followOutputThatCannotBeWritten()
{
    // This is the path the settings give COM3 as a missing device; kalventoctl cannot open it for
    // writing.
    const QString file = QString::fromLatin1(MissingDevice);

    Ctl ctl({u"follow"_s, u"--output"_s, file});
    QVERIFY(ctl.waitUntilFinished());

    QCOMPARE(ctl.exitCode(), 1);
    const QStringList errorLines = Ctl::linesOf(ctl.errorOutput());
    // The failure is one line naming the file, followed by the system's reason.
    QCOMPARE(errorLines.size(), 1);
    QVERIFY2(errorLines.front().startsWith(u"kalventoctl: cannot write to "_s + file + u": "_s),
             qPrintable(errorLines.front()));
    // kalventoctl did not stay connected to the program as a follower.
    QVERIFY(!programHasFollower());
}

void KalventoctlTest::portSelectSavesTheChoice_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("device");  // as status shows it

    // Marks have one character per port, with x at the selected one. m_com2's path is known only
    // after init, so this row leaves it empty for the test to fill in.
    QTest::newRow("COM2") << 2 << u"-x--"_s << QString();  // m_com2's
    QTest::newRow("COM3") << 3 << u"--x-"_s << QString::fromLatin1(MissingDevice);
    // COM4 is not in the settings, and status shows /dev/ttyS3 for it.
    QTest::newRow("COM4") << 4 << u"---x"_s << u"/dev/ttyS3"_s;
}

void KalventoctlTest::portSelectSavesTheChoice()
{
    QFETCH(int, port);
    QFETCH(QString, marks);
    QFETCH(QString, device);
    // An empty device stands for m_com2's path, filled in here.
    if (device.isEmpty())
        device = m_com2->portPath();

    Ctl select({u"port"_s, u"select"_s, QString::number(port)});
    QVERIFY(select.waitUntilFinished());

    QCOMPARE(select.errorOutput(), QByteArray());
    QCOMPARE(select.exitCode(), 0);
    QCOMPARE(select.output(), QByteArray());
    QCOMPARE(portMarks(), marks);
    // The port number counts from COM1: port 3 gives COM1 + 2, that is COM3.
    QCOMPARE(Form1->ComPort1->Port(), static_cast<TPort>(static_cast<int>(TPort::COM1) + port - 1));
    // The choice is saved to the settings file as the [Port] section's COM value.
    QVERIFY(readSettings().contains(QByteArray("[Port]\nCOM=" + QByteArray::number(port) + '\n')));

    Ctl status({u"status"_s});
    QVERIFY(status.waitUntilFinished());
    QCOMPARE(status.exitCode(), 0);
    // status prints the copy's name, the port, its state and its device, on one line.
    QCOMPARE(status.outputLines(), QStringList{u"kalvento COM%1 closed %2"_s.arg(port).arg(device)});
}

void KalventoctlTest::portOpenAndClose()
{
    const QString closed = u"kalvento COM1 closed "_s + m_com1->portPath();
    const QString open = u"kalvento COM1 open "_s + m_com1->portPath();
    // Any failure or error output becomes {"failed"}, so it shows as a mismatch in the comparison
    // that follows.
    const auto run = [](const QStringList &arguments) {
        Ctl ctl(arguments);
        const bool done = ctl.waitUntilFinished() && ctl.exitCode() == 0 && ctl.errorOutput().isEmpty();
        return done ? ctl.outputLines() : QStringList{u"failed"_s};
    };

    QCOMPARE(run({u"status"_s}), QStringList{closed});

    // port open prints nothing; success shows in the program's state and display.
    QCOMPARE(run({u"port"_s, u"open"_s}), QStringList());
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());
    QCOMPARE(run({u"status"_s}), QStringList{open});
    // Open once more: it stays open (the menu item would close it).
    QCOMPARE(run({u"port"_s, u"open"_s}), QStringList());
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());

    // port close closes the port, and status shows it closed again.
    QCOMPARE(run({u"port"_s, u"close"_s}), QStringList());
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    QCOMPARE(run({u"status"_s}), QStringList{closed});
}

void KalventoctlTest::portFailureGoesToTheCaller()
{
    Form1->COM31->trigger();  // the missing device
    // The catcher is set up before the attempt, so any message box the program would show is
    // caught and counted.
    MessageBoxCatcher catcher;

    Ctl ctl({u"port"_s, u"open"_s});
    QVERIFY(ctl.waitUntilFinished());

    // The program's failure text reaches kalventoctl's standard error unchanged, and the exit code
    // is 1.
    QCOMPARE(ctl.errorOutput(), QByteArray("kalventoctl: Unable to open com port (win error code: 2)\n"));
    QCOMPARE(ctl.exitCode(), 1);
    // No box was shown: the failure went to the caller alone, and the port stays closed.
    QVERIFY(catcher.boxes().isEmpty());
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
}

void KalventoctlTest::programNotRunning_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("socketLeftBehind");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("send") << QStringList{u"send"_s, u"KEY_OK"_s} << false << notRunningLine();
    QTest::newRow("status") << QStringList{u"status"_s} << false << notRunningLine();
    QTest::newRow("follow") << QStringList{u"follow"_s} << false << notRunningLine();
    // A copy named with -d that does not run gets its own message, which also says no other copy
    // runs.
    QTest::newRow("a copy by name") << QStringList{u"-d"_s, u"box9"_s, u"status"_s} << false
                                    << QByteArray("kalventoctl: no copy named \"box9\" runs, nor any other copy\n");
    QTest::newRow("port, a socket left behind") << QStringList{u"port"_s, u"open"_s} << true << leftBehindLine();
    // The name Kalvento leads to the default socket path, so the left-behind line names that path.
    QTest::newRow("the copy by its name, a socket left behind")
        << QStringList{u"-d"_s, u"Kalvento"_s, u"status"_s} << true << leftBehindLine();
}

void KalventoctlTest::programNotRunning()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, socketLeftBehind);
    QFETCH(QByteArray, reason);
    // With the forms gone the program's socket is gone too. The next check confirms that before a
    // file may be left at the path.
    destroyForms();
    QVERIFY(!QFile::exists(RemoteControlSocket::path()));
    if (socketLeftBehind)
        QVERIFY(leaveSocketBehind(RemoteControlSocket::path()));

    Ctl ctl(arguments);
    QVERIFY(ctl.waitUntilFinished());

    QCOMPARE(ctl.errorOutput(), reason);
    QCOMPARE(ctl.exitCode(), 1);
    QCOMPARE(ctl.output(), QByteArray());
    // Nothing reached the device.
    QVERIFY(m_com1->receiveAvailable().isEmpty());
}

void KalventoctlTest::answersThatMakeNoSense_data()
{
    QTest::addColumn<QByteArray>("answer");  // to STATUS, after which the connection closes
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("printed");  // on standard output or standard error

    // DATA 3 is followed by three lines: port, state and device.
    const QByteArray statusData = "DATA\n3\nport COM2\nstate open\ndevice /dev/pts/9\n";
    const QByteArray closedEarly =
        "kalventoctl: Kalvento closed the connection before it answered \"STATUS\"\n";
    const QByteArray notUnderstood = "kalventoctl: Kalvento's answer to \"STATUS\" is not understood: ";
    // A program that names no copy in its status (an older one) is named by its socket.
    QTest::newRow("whole") << "BEGIN\nSTATUS\nSUCCESS\n" + statusData + "END\n" << 0
                           << QByteArray("kalvento COM2 open /dev/pts/9\n");
    QTest::newRow("naming the copy")
        << QByteArray("BEGIN\nSTATUS\nSUCCESS\nDATA\n4\nport COM2\nstate open\ndevice /dev/pts/9\nname rig\nEND\n")
        << 0 << QByteArray("rig COM2 open /dev/pts/9\n");
    // A broadcast block before the answer is skipped, and the STATUS answer after it is used.
    QTest::newRow("after a broadcast")
        << "BEGIN\nSIGHUP\nEND\nBEGIN\nSTATUS\nSUCCESS\n" + statusData + "END\n" << 0
        << QByteArray("kalvento COM2 open /dev/pts/9\n");
    // An empty answer, followed by the connection closing, is the program closing before it
    // answered.
    QTest::newRow("none") << QByteArray("") << 1 << closedEarly;
    QTest::newRow("cut off") << QByteArray("BEGIN\nSTATUS\nSUCCESS\nDATA\n3\nport COM2\n") << 1
                             << closedEarly;
    // The answer does not start with BEGIN.
    QTest::newRow("not lircd's") << QByteArray("HELLO\n") << 1 << notUnderstood + "\"HELLO\"\n";
    // The outcome is neither SUCCESS nor ERROR, and the message quotes it.
    QTest::newRow("no outcome") << QByteArray("BEGIN\nSTATUS\nMAYBE\nEND\n") << 1
                                << notUnderstood + "\"MAYBE\"\n";
    QTest::newRow("bad line count") << QByteArray("BEGIN\nSTATUS\nSUCCESS\nDATA\nthree\n") << 1
                                    << notUnderstood + "\"three\"\n";
    // A missing device line is reported with the data lines joined by " / ".
    QTest::newRow("no device") << QByteArray("BEGIN\nSTATUS\nSUCCESS\nDATA\n2\nport COM2\nstate open\nEND\n")
                               << 1 << notUnderstood + "\"port COM2 / state open\"\n";
    // With ERROR, the data text is the whole message, and the exit code is 1.
    QTest::newRow("error")
        << QByteArray("BEGIN\nSTATUS\nERROR\nDATA\n1\nNothing tells the port's state\nEND\n") << 1
        << QByteArray("kalventoctl: Nothing tells the port's state\n");
    QTest::newRow("control characters")
        << "BEGIN\nSTATUS\nSUCCESS\nDATA\n4\nport COM2\nstate open\ndevice /dev/\x1b[2J" + QByteArray(1, '\0')
               + "\xc2\x85\xe2\x80\xa8\t.\nname rig\nEND\n"
        << 0 << QByteArray("rig COM2 open /dev/\\x1b[2J\\x00\\x85\\u2028\t.\n");
    QTest::newRow("control characters in an error")
        << QByteArray("BEGIN\nSTATUS\nERROR\nDATA\n1\nno \x1b]0;title\x07 way\nEND\n") << 1
        << QByteArray("kalventoctl: no \\x1b]0;title\\x07 way\n");
    QTest::newRow("error without a text")
        << QByteArray("BEGIN\nSTATUS\nERROR\nEND\n") << 1
        << QByteArray("kalventoctl: Kalvento refused \"STATUS\" without saying why\n");
}

// A stand-in for the program at its socket, answering a request as the row says.
void KalventoctlTest::answersThatMakeNoSense()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, printed);
    destroyForms();
    const StandIn standIn(answer);
    QCOMPARE(standIn.listenFailure(), QString());

    Ctl ctl({u"status"_s});
    QVERIFY(ctl.waitUntilFinished());

    // value(0) gives an empty array when no request came, so the comparison fails rather than
    // reading past the list.
    QCOMPARE(standIn.requests().value(0), QByteArray("STATUS\n"));
    // A success is printed on standard output and a failure on standard error.
    QCOMPARE(exitCode == 0 ? ctl.output() : ctl.errorOutput(), printed);
    QCOMPARE(ctl.exitCode(), exitCode);
}

void KalventoctlTest::hostileServerCannotHoldItUp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("answer");    // to the first request; null: none ever
    QTest::addColumn<QByteArray>("repeated");  // then, again and again
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("reason");    // on standard error, after "kalventoctl: "

    const QByteArray path = QFile::encodeName(RemoteControlSocket::path());
    // The silence text names the socket and the 0.5 s timeout given by quickly.
    const QByteArray silence = "Kalvento at " + path + " answered nothing for 0.5 s (not even VERSION); it may be stopped";
    const QStringList quickly{u"--timeout"_s, u"0.5"_s};
    // Each command, even wait, gives up after the timeout with exit code 4 when nothing at all is
    // answered.
    for (const QStringList &command : {QStringList{u"status"_s}, QStringList{u"send"_s, u"KEY_OK"_s},
                                       QStringList{u"port"_s, u"open"_s}, QStringList{u"wait"_s, u"x"_s}})
        QTest::addRow("%s, never answered", qPrintable(command.front()))
            << command + quickly << QByteArray() << QByteArray() << 4 << silence;
    // DATA announces one line, then 'x' follows endlessly with no line break; kalventoctl has to
    // stop at its line-length bound.
    QTest::newRow("an endless line") << QStringList{u"status"_s} << QByteArray("BEGIN\nSTATUS\nSUCCESS\nDATA\n1\n")
                                     << QByteArray(4096, 'x') << 1
                                     << QByteArray("Kalvento sent a line longer than 1048576 bytes");
    // A million lines are announced, and 400 lines are sent on each refill for as long as
    // kalventoctl reads; the line bound of 4096 stops it.
    QTest::newRow("a huge DATA count")
        << QStringList{u"status"_s} << QByteArray("BEGIN\nSTATUS\nSUCCESS\nDATA\n1000000\n")
        << QByteArray("port COM1\n").repeated(400) << 1
        << QByteArray("Kalvento's answer to \"STATUS\" is longer than 4096 lines");
    // The announced 4096 lines stay within the line bound, but each is 4096 bytes, and 4096 × 4096
    // = 16777216 is more than the 4194304-byte bound, so the size bound stops it.
    QTest::newRow("data lines beyond the answer's bound")
        << QStringList{u"status"_s} << QByteArray("BEGIN\nSTATUS\nSUCCESS\nDATA\n4096\n")
        << QByteArray(4095, 'x') + '\n' << 1
        << QByteArray("Kalvento's answer to \"STATUS\" is longer than 4194304 bytes");
    QTest::newRow("an endless stream line") << QStringList{u"follow"_s}
        << QByteArray("BEGIN\nFOLLOW\nSUCCESS\nDATA\n1\nport COM1\nEND\nLINE 1 ")
        << QByteArray(4096, 'x') << 1 << QByteArray("Kalvento sent a line longer than 1048576 bytes");
}

// A server that never answers, or never stops: kalventoctl ends by itself, with its status.
void KalventoctlTest::hostileServerCannotHoldItUp()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, repeated);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, reason);
    destroyForms();
    const StandIn standIn(answer, repeated);
    QCOMPARE(standIn.listenFailure(), QString());

    Ctl ctl(arguments);
    QVERIFY(ctl.waitUntilFinished());

    QCOMPARE(ctl.errorOutput(), "kalventoctl: " + reason + '\n');
    QCOMPARE(ctl.exitCode(), exitCode);
    // Nothing is printed on standard output, even when part of an answer came.
    QCOMPARE(ctl.output(), QByteArray());
}

void KalventoctlTest::followPrintsEveryKindOfRecord_data()
{
    QTest::addColumn<QStringList>("options");   // follow's
    QTest::addColumn<QStringList>("expected");  // lines, or JSON objects

    // The times 1700000000000 to …005 are 1 ms apart, so the relative lines run from +0.000 to
    // +0.005.
    QTest::newRow("text") << QStringList{u"--relative"_s}
                          << QStringList{u"+0.000 =>Keykode: 1D"_s, u"+0.001 <==>Keykode: -1"_s,
                                         u"+0.002 <==>Keykode: 1D2"_s, u"+0.003 <=\\x1b[2Jgone\\x00"_s,
                                         u"+0.004 -- KEY_UP released: held for 60 s"_s, u"+0.005 -- Kalvento ended"_s};
    // Following every copy, each line names its copy.
    QTest::newRow("text, every copy")
        << QStringList{u"--all"_s, u"--relative"_s}
        << QStringList{u"+0.000 kalvento =>Keykode: 1D"_s, u"+0.001 kalvento <==>Keykode: -1"_s,
                       u"+0.002 kalvento <==>Keykode: 1D2"_s, u"+0.003 kalvento <=\\x1b[2Jgone\\x00"_s,
                       u"+0.004 kalvento -- KEY_UP released: held for 60 s"_s, u"+0.005 kalvento -- Kalvento ended"_s};
    // With --all and --json only the first and last of the first six records are compared; each
    // carries the remote field naming its copy.
    QTest::newRow("JSON, every copy")
        << QStringList{u"--all"_s, u"--json"_s}
        << QStringList{uR"({"time":1700000000000,"kind":"sent","remote":"kalvento","port":"COM1","code":29,"text":"=>Keykode: 1D"})"_s,
                       uR"({"time":1700000000005,"kind":"ended","remote":"kalvento"})"_s};
    // code 29 is the numeric form of 1D; the lines that are not a key's are of kind received, with
    // their text unchanged.
    QTest::newRow("JSON") << QStringList{u"--json"_s}
                          << QStringList{
                                 uR"({"time":1700000000000,"kind":"sent","port":"COM1","code":29,"text":"=>Keykode: 1D"})"_s,
                                 uR"({"time":1700000000001,"kind":"received","port":"COM1","text":"=>Keykode: -1"})"_s,
                                 uR"({"time":1700000000002,"kind":"received","port":"COM1","text":"=>Keykode: 1D2"})"_s,
                                 uR"({"time":1700000000003,"kind":"received","port":"COM1","text":"\u001b[2Jgone\u0000"})"_s,
                                 uR"({"time":1700000000004,"kind":"released","port":"COM1","key":"KEY_UP","reason":"held for 60 s"})"_s,
                                 uR"({"time":1700000000005,"kind":"ended"})"_s};
}

// The stream of a stand-in: what only a key sends is taken as sent; what is none is a line like
// any other; a hold that ended by itself and the program's end are told; control characters
// neither move the terminal nor break the line.
void KalventoctlTest::followPrintsEveryKindOfRecord()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, expected);
    destroyForms();
    const StandIn standIn(FollowAnswer + "LINE 1700000000000 =>Keykode: 1D\n"
                                         "LINE 1700000000001 =>Keykode: -1\n"
                                         "LINE 1700000000002 =>Keykode: 1D2\n"
                                         "LINE 1700000000003 <=\x1b[2Jgone" + QByteArray(1, '\0') + "\n"
                                         "RELEASED 1700000000004 KEY_UP held for 60 s\n"
                                         "ENDED 1700000000005\n");
    QCOMPARE(standIn.listenFailure(), QString());

    Ctl ctl(QStringList{u"follow"_s} + options);
    QStringList lines;
    // Following every copy, kalventoctl keeps running and connects again, so the test takes the
    // first six lines instead of waiting for it to end.
    if (options.contains(u"--all"_s)) {
        // It follows on, and joins the stand-in again: its first stream is the test's.
        QTRY_VERIFY_WITH_TIMEOUT(ctl.outputLines().size() >= 6, ProgramWaits::Client);
        lines = ctl.outputLines().first(6);
        // Only the first and last lines are kept for the --json row, matching the two expected
        // objects.
        if (options.contains(u"--json"_s))
            lines = {lines.front(), lines.back()};
    } else {
        QVERIFY(ctl.waitUntilFinished());
        QCOMPARE(ctl.exitCode(), 0);
        lines = ctl.outputLines();
    }

    QCOMPARE(ctl.errorOutput(), QByteArray());
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (options.contains(u"--json"_s))
            QCOMPARE(QJsonDocument::fromJson(lines.at(i).toUtf8()), QJsonDocument::fromJson(expected.at(i).toUtf8()));
        else
            QCOMPARE(lines.at(i), expected.at(i));
    }
}

// Every character that some reader of lines takes for a line end, in a line from the device:
// Python's splitlines() finds each record whole, with the text as it was.
void KalventoctlTest::jsonRecordIsOneLineForEveryReader()
{
    // Without python3 the test is skipped with the message missingTool gives.
    const QString missing = missingTool(u"python3"_s, u"python3"_s);
    KALVENTO_REQUIRE(missing.isEmpty(), missing);
    destroyForms();
    const QString text = u"a\u000bb\u000cc\rd\u001ce\u001df\u001eg\u0085h\u2028i\u2029j\u009bk"_s;
    const StandIn standIn(FollowAnswer + "LINE 1 <=" + text.toUtf8() + "\nLINE 2 <=after\n");
    QCOMPARE(standIn.listenFailure(), QString());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString log = folder.filePath(u"rig.jsonl"_s);

    Ctl ctl({u"follow"_s, u"--json"_s, u"--output"_s, log});
    QVERIFY(ctl.waitUntilFinished());
    QCOMPARE(ctl.exitCode(), 0);

    // Python splits the file with splitlines and parses each part as JSON. A line end left raw
    // inside a record would split it, and the parse or the count would fail.
    const ClientRun reader = runClient(
        u"python3"_s, {u"-c"_s, u"import json, sys\n"
                                u"lines = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
                                u"print(json.dumps([json.loads(line)['text'] for line in lines]))\n"_s,
                       log});
    QVERIFY2(reader.finished && reader.exitCode == 0, reader.err.constData());
    // Exactly two records come out, and the first one's text equals the original, character for
    // character.
    QCOMPARE(QJsonDocument::fromJson(reader.out).array(), (QJsonArray{text, u"after"_s}));
}

KALVENTO_TEST_MAIN(KalventoctlTest)
#include "tst_kalventoctl.moc"
