// One installed program serving several devices: real processes of the built program, each
// started as an instance (--instance NAME) with its own settings file, socket and device, with
// and without a display (--headless), driven by irsend and kalventoctl and followed through the
// socket as a rig does; and what a service manager hears from them at $NOTIFY_SOCKET.

#include "client_run.h"
#include "control/remote_control_socket.h"
#include "marker_key.h"
#include "program_fixture.h"
#include "program_run.h"
#include "program_waits.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "ui/copy_placement.h"
#include "ui/handset_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

constexpr quint8 PowerCode = 0x18;
constexpr std::chrono::milliseconds DeviceWait{ProgramWaits::Client};

QByteArray settingsFor(const QString &device, const QByteArray &more = {})
{
    return "[Port]\nCOM=1\n\n" + devicesSection({{1, device}, {2, u"/dev/kalvento-no-such-device"_s}}) + more;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ClientRun irsend(const QString &name, const QStringList &arguments)
{
    return runClient(u"irsend"_s, QStringList{u"-d"_s, RemoteControlSocket::path(name)} + arguments);
}

ClientRun kalventoctl(const QStringList &arguments)
{
    return runClient(QStringLiteral(KALVENTOCTL_EXE), arguments);
}

// The sockets in the socket folder, whoever listens at them.
QStringList socketsInFolder()
{
    return QDir(RemoteControlSocket::folder()).entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A follower of one copy: socat sends FOLLOW and keeps the connection open, printing all that
// comes.
class Follower {
public:
    explicit Follower(const QString &name)
    {
        m_process.start(u"socat"_s, {u"-"_s, u"UNIX-CONNECT:"_s + RemoteControlSocket::path(name)});
        m_process.write("FOLLOW\n");
    }
    ~Follower()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // FOLLOW was answered: from now on the copy publishes to this follower.
    [[nodiscard]] bool waitUntilFollowing()
    {
        return QTest::qWaitFor([this] { return received().contains("END\n"); }, ProgramWaits::Client);
    }
    // Waits for a record that begins with kind and holds text.
    [[nodiscard]] bool waitFor(QByteArrayView kind, QByteArrayView text)
    {
        return QTest::qWaitFor([&] { return hasRecord(kind, text); }, ProgramWaits::Client);
    }
    bool hasRecord(QByteArrayView kind, QByteArrayView text)
    {
        const QByteArrayList lines = received().split('\n');
        return std::any_of(lines.begin(), lines.end(), [&](const QByteArray &line) {
            return line.startsWith(kind) && line.contains(text);
        });
    }
    const QByteArray &received()
    {
        m_received += m_process.readAllStandardOutput();
        return m_received;
    }

private:
    QProcess m_process;
    QByteArray m_received;
};

// The service manager's end of $NOTIFY_SOCKET: a datagram socket of the test's own, at a path or
// at a name in the abstract namespace ("@...").
class NotifySocket {
public:
    explicit NotifySocket(bool abstract)
    {
        m_descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const QByteArray name = abstract ? "@kalvento-test-notify-" + QByteArray::number(::getpid())
                                         : QFile::encodeName(m_folder.filePath(u"notify"_s));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (abstract)
            address.sun_path[0] = '\0';
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()) + (abstract ? 0 : 1));
        if (m_descriptor >= 0 && ::bind(m_descriptor, reinterpret_cast<sockaddr *>(&address), length) == 0)
            m_address = QString::fromLocal8Bit(name);
    }
    ~NotifySocket()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    bool isValid() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // The next datagram; empty when none came in time.
    QByteArray next()
    {
        QByteArray datagram;
        static_cast<void>(QTest::qWaitFor([&] { return receive(datagram); }, ProgramWaits::Start));
        return datagram;
    }
    // A datagram that has come already; empty for none.
    QByteArray waiting()
    {
        QByteArray datagram;
        receive(datagram);
        return datagram;
    }

private:
    bool receive(QByteArray &datagram)
    {
        char buffer[4096];
        const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, 0);
        if (count < 0)
            return false;
        datagram = QByteArray(buffer, count);
        return true;
    }

    QTemporaryDir m_folder;
    int m_descriptor = -1;
    QString m_address;
};

// Whether something listens at the copy's socket now, asked once.
bool socketTakesConnections(const QString &name)
{
    const QByteArray path = QFile::encodeName(RemoteControlSocket::path(name));
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const bool connected = ::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

} // namespace

class InstancesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void instancesOfOneProgramKeepApart();
    void instanceFileNamingAnotherCopyServesNothing();
    void headlessServesWithoutDisplay();
    void serviceManagerHearsReadyOnceSocketAnswers_data();
    void serviceManagerHearsReadyOnceSocketAnswers();

private:
    // Starts the program of m_program as the instance, on the offscreen platform (or with no
    // display at all for --headless), in the test's runtime folder.
    std::unique_ptr<ProgramRun> startInstance(const QStringList &arguments, const QString &notifySocket = {});

    std::unique_ptr<ProgramCopy> m_program;
};

void InstancesTest::initTestCase()
{
    for (const auto &[tool, package] : {std::pair{u"irsend"_s, u"lirc"_s}, std::pair{u"socat"_s, u"socat"_s}}) {
        const QString missing = missingTool(tool, package);
        KALVENTO_REQUIRE(missing.isEmpty(), missing);
    }
}

void InstancesTest::cleanup()
{
    m_program.reset();
    QDir(RemoteControlSocket::folder()).removeRecursively();
}

std::unique_ptr<ProgramRun> InstancesTest::startInstance(const QStringList &arguments, const QString &notifySocket)
{
    if (!m_program)
        m_program = std::make_unique<ProgramCopy>();
    auto run = std::make_unique<ProgramRun>(m_program->executable());
    run->setArguments(arguments);
    run->setEnvironmentVariable(u"XDG_RUNTIME_DIR"_s, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (arguments.contains(u"--headless"_s)) {
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            run->removeEnvironmentVariable(name);
    } else {
        run->setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    }
    if (!notifySocket.isEmpty())
        run->setEnvironmentVariable(u"NOTIFY_SOCKET"_s, notifySocket);
    run->keepOutput();
    return m_program->isValid() && run->start() ? std::move(run) : nullptr;
}

void InstancesTest::instancesOfOneProgramKeepApart()
{
    m_program = std::make_unique<ProgramCopy>();
    QVERIFY(m_program->isValid());
    PtyDevice box1Device;
    PtyDevice box2Device;
    QVERIFY(box1Device.isValid() && box2Device.isValid());
    const QString box1File = m_program->folder() + u"/box1.ini"_s;
    const QString box2File = m_program->folder() + u"/box2.ini"_s;
    QVERIFY(writeFile(box1File, settingsFor(box1Device.portPath())));
    QVERIFY(writeFile(box2File, settingsFor(box2Device.portPath())));

    // box1 first: box2, which has no saved position either, opens beside it.
    std::unique_ptr<ProgramRun> box1 = startInstance({u"--instance"_s, u"box1"_s});
    QVERIFY(box1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RemoteControlSocket::path(u"box1")), ProgramWaits::Start);
    std::unique_ptr<ProgramRun> box2 = startInstance({u"--instance=box2"_s});
    QVERIFY(box2);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RemoteControlSocket::path(u"box2")), ProgramWaits::Start);
    QCOMPARE(socketsInFolder(), (QStringList{u"lircd-box1"_s, u"lircd-box2"_s}));

    // Each key reaches its own box alone.
    ClientRun run = irsend(u"box1"_s, {u"SEND_ONCE"_s, u"box1"_s, u"KEY_1"_s});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
    QCOMPARE(box1Device.receive(3, DeviceWait), keyFrame(0x01));
    run = irsend(u"box2"_s, {u"SEND_ONCE"_s, u"box2"_s, u"KEY_2"_s});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
    QCOMPARE(box2Device.receive(3, DeviceWait), keyFrame(0x02));
    // Each serves its own remote alone.
    run = irsend(u"box1"_s, {u"SEND_ONCE"_s, u"box2"_s, u"KEY_3"_s});
    QVERIFY(run.finished);
    QVERIFY2(run.out.contains("Unknown remote \"box2\": the remote is box1"), run.out.constData());
    QCOMPARE(MarkerKey::sendAndReceive(box1Device, RemoteControlSocket::path(u"box1"_s), u"box1"_s),
             MarkerKey::frame());
    QCOMPARE(MarkerKey::sendAndReceive(box2Device, RemoteControlSocket::path(u"box2"_s), u"box2"_s),
             MarkerKey::frame());

    for (ProgramRun *run : {box1.get(), box2.get()}) {
        run->signal(SIGTERM);
        QVERIFY(run->endedInOrder());
    }
    // Each kept its own file, and none was made for a copy without a name.
    QVERIFY(!QFileInfo::exists(m_program->settingsPath()));
    const int width = HandsetLayout::WindowSize.width();
    QVERIFY2(readFile(box1File).contains("\n[Form]\nLeft=60\nTop=60\n"), readFile(box1File).constData());
    const QByteArray beside = "\n[Form]\nLeft=" + QByteArray::number(60 + width + CopyPlacement::Gap) + "\nTop=60\n";
    QVERIFY2(readFile(box2File).contains(beside), readFile(box2File).constData());
    QVERIFY(readFile(box2File).contains(QFile::encodeName(box2Device.portPath())));
}

void InstancesTest::instanceFileNamingAnotherCopyServesNothing()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    m_program = std::make_unique<ProgramCopy>();
    QVERIFY(m_program->isValid());
    QVERIFY(writeFile(m_program->folder() + u"/box3.ini"_s, settingsFor(device.portPath(), "\n[Remote]\nName=box4\n")));
    NotifySocket manager(false);
    QVERIFY(manager.isValid());

    std::unique_ptr<ProgramRun> run = startInstance({u"--instance"_s, u"box3"_s}, manager.address());
    QVERIFY(run);
    QByteArray said = run->waitForProgramLine();
    const QByteArrayList lines = programLines(said);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().startsWith("kalvento: no remote control: ")
                 && lines.front().contains("names the copy \"box4\"") && lines.front().contains("instance \"box3\""),
             lines.front().constData());
    QCOMPARE(socketsInFolder(), QStringList());

    // It runs on without a socket, and so never tells the service manager it is ready: the first
    // thing the manager hears is that it stops.
    run->signal(SIGTERM);
    QCOMPARE(manager.next(), QByteArray("STOPPING=1"));
    QVERIFY(run->endedInOrder());
    said += run->process().readAllStandardError();
    QCOMPARE(programLines(said), lines);
}

void InstancesTest::headlessServesWithoutDisplay()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    m_program = std::make_unique<ProgramCopy>();
    QVERIFY(m_program->isValid());
    QVERIFY(writeFile(m_program->folder() + u"/rack1.ini"_s, settingsFor(device.portPath())));

    std::unique_ptr<ProgramRun> run = startInstance({u"--headless"_s, u"--instance"_s, u"rack1"_s});
    QVERIFY(run);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RemoteControlSocket::path(u"rack1")), ProgramWaits::Start);
    Follower follower(u"rack1"_s);
    QVERIFY2(follower.waitUntilFollowing(), follower.received().constData());

    // A key, followed.
    ClientRun sent = irsend(u"rack1"_s, {u"SEND_ONCE"_s, u"rack1"_s, u"KEY_1"_s});
    QVERIFY2(sent.finished && sent.exitCode == 0, sent.err.constData());
    QCOMPARE(device.receive(3, DeviceWait), keyFrame(0x01));
    QVERIFY2(follower.waitFor("LINE ", "=>Keykode: 01"), follower.received().constData());

    // A held key repeats until let go.
    sent = irsend(u"rack1"_s, {u"SEND_START"_s, u"rack1"_s, u"KEY_2"_s});
    QVERIFY2(sent.finished && sent.exitCode == 0, sent.err.constData());
    QCOMPARE(device.receive(6, DeviceWait), keyFrame(0x02) + keyFrame(0x02));
    sent = irsend(u"rack1"_s, {u"SEND_STOP"_s, u"rack1"_s, u"KEY_2"_s});
    QVERIFY2(sent.finished && sent.exitCode == 0, sent.err.constData());
    const QByteArray repeats = device.receiveAvailable();
    QCOMPARE(repeats, keyFrame(0x02).repeated(repeats.size() / 3));
    QCOMPARE(MarkerKey::sendAndReceive(device, RemoteControlSocket::path(u"rack1"_s), u"rack1"_s),
             MarkerKey::frame());

    // The power key: its frame, then the port closes; no window to hide, none shown.
    sent = irsend(u"rack1"_s, {u"SEND_ONCE"_s, u"rack1"_s, u"KEY_POWER"_s});
    QVERIFY2(sent.finished && sent.exitCode == 0, sent.err.constData());
    QCOMPARE(device.receive(3, DeviceWait), keyFrame(PowerCode));
    QVERIFY2(follower.waitFor("CLOSED ", "COM1"), follower.received().constData());
    const ClientRun status = kalventoctl({u"-d"_s, u"rack1"_s, u"status"_s});
    QCOMPARE(status.out, "rack1 COM1 closed " + QFile::encodeName(device.portPath()) + '\n');

    // A failure goes to the caller, to the followers and to standard error, and shows no box
    // that would wait for a click.
    QCOMPARE(kalventoctl({u"-d"_s, u"rack1"_s, u"port"_s, u"select"_s, u"2"_s}).exitCode, 0);
    const ClientRun failed = kalventoctl({u"-d"_s, u"rack1"_s, u"port"_s, u"open"_s});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains("Unable to open com port"), failed.err.constData());
    QVERIFY2(follower.waitFor("FAILED ", "Unable to open com port"), follower.received().constData());
    const QByteArrayList said = programLines(run->waitForProgramLine());
    QVERIFY(!said.isEmpty());
    QVERIFY2(said.front().startsWith("kalvento: Unable to open com port"), said.front().constData());
    // And it goes on serving.
    QCOMPARE(kalventoctl({u"-d"_s, u"rack1"_s, u"port"_s, u"select"_s, u"1"_s}).exitCode, 0);
    QCOMPARE(MarkerKey::sendAndReceive(device, RemoteControlSocket::path(u"rack1"_s), u"rack1"_s),
             MarkerKey::frame());

    run->signal(SIGTERM);
    QVERIFY(run->endedInOrder());
}

void InstancesTest::serviceManagerHearsReadyOnceSocketAnswers_data()
{
    QTest::addColumn<bool>("abstract");
    QTest::addColumn<bool>("headless");

    QTest::newRow("a path") << false << false;
    QTest::newRow("an abstract name") << true << false;
    QTest::newRow("headless") << false << true;
}

void InstancesTest::serviceManagerHearsReadyOnceSocketAnswers()
{
    QFETCH(bool, abstract);
    QFETCH(bool, headless);
    NotifySocket manager(abstract);
    QVERIFY(manager.isValid());

    QStringList arguments{u"--instance"_s, u"box5"_s};
    if (headless)
        arguments.append(u"--headless"_s);
    std::unique_ptr<ProgramRun> run = startInstance(arguments, manager.address());
    QVERIFY(run);
    QCOMPARE(manager.next(), QByteArray("READY=1"));
    // Asked once, at once: ready means the socket answers now, not soon.
    QVERIFY(socketTakesConnections(u"box5"_s));
    const ClientRun listed = irsend(u"box5"_s, {u"LIST"_s, QString(), QString()});
    QVERIFY2(listed.finished && listed.exitCode == 0, listed.err.constData());
    QCOMPARE(listed.out, QByteArray("box5\n\n"));

    run->signal(SIGTERM);
    QCOMPARE(manager.next(), QByteArray("STOPPING=1"));
    QVERIFY(run->endedInOrder());
    // Nothing more: the program has ended, and whatever it sent is here.
    QCOMPARE(manager.waiting(), QByteArray());
}

KALVENTO_TEST_MAIN(InstancesTest)
#include "tst_instances.moc"
