// The serial port component against a real pseudo-terminal: opening and closing, the line
// settings on the device, OnRxFlag on the event thread, the handler's reads, writes while the
// event thread reads, and the bounds under a device that never stops sending.

#include "link/com_port.h"
#include "port_test_support.h"
#include "pty_device.h"
#include "program_waits.h"
#include "pty_flooder.h"
#include "test_requirement.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Set in the process that runs a case once more without CAP_SYS_ADMIN, as root without it.
constexpr char withoutSysAdmin[] = "KALVENTO_TEST_WITHOUT_SYS_ADMIN";

// What one OnRxFlag handler run saw.
struct RxEvent {
    int pendingAtStart = 0;
    QByteArray read;
    bool isEventThread = false;
    QPointer<QThread> thread;
};

// Collects the handler runs on the event thread for the test thread to look at.
class RxLog {
public:
    void add(RxEvent event)
    {
        const std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    int count() const
    {
        const std::lock_guard lock(m_mutex);
        return int(m_events.size());
    }
    RxEvent at(int index) const
    {
        const std::lock_guard lock(m_mutex);
        return m_events.at(std::size_t(index));
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    QByteArray allRead() const
    {
        const std::lock_guard lock(m_mutex);
        QByteArray all;
        for (const RxEvent &event : m_events)
            all += event.read;
        return all;
    }
    int maxPending() const
    {
        const std::lock_guard lock(m_mutex);
        int most = 0;
        for (const RxEvent &event : m_events)
            most = std::max(most, event.pendingAtStart);
        return most;
    }
    bool allPendingEqual(int pending) const
    {
        const std::lock_guard lock(m_mutex);
        for (const RxEvent &event : m_events) {
            if (event.pendingAtStart != pending)
                return false;
        }
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RxEvent> m_events;
};

// A handler that takes everything queued and notes where it ran.
TComPort::RxFlagHandler readingAll(RxLog &log)
{
    return [&log](TComPort *sender) {
        RxEvent event;
        event.pendingAtStart = sender->ComPendingInput();
        event.read = sender->ComRead(event.pendingAtStart);
        event.isEventThread = sender->IsEventThread();
        event.thread = QThread::currentThread();
        log.add(std::move(event));
    };
}

// The program's reply handling: everything but the last two bytes, then the rest dropped.
TComPort::RxFlagHandler readingReplies(RxLog &log)
{
    return [&log](TComPort *sender) {
        RxEvent event;
        event.pendingAtStart = sender->ComPendingInput();
        event.read = sender->ComRead(std::max(event.pendingAtStart - 2, 0));
        sender->ComDiscardInput();
        log.add(std::move(event));
    };
}

void useDevice(TComPort &port, const QString &device)
{
    port.SetDeviceResolver([device](TPort) { return device; });
}

// How another program tries to use the device: taking the advisory lock serial terminals take
// (on a descriptor of its own), or opening the device as a user without root's privilege.
enum class OtherProgram { TakesTheLock, OpensTheDevice };
// How another program that came first holds the device.
enum class Hold { Lock, ExclusiveMode };

// The user "nobody", who opens the device in the test's stead when the test runs as root: root
// opens a device in exclusive mode all the same.
std::optional<passwd> unprivilegedUser()
{
    if (::geteuid() != 0)
        return passwd{};
    const passwd *nobody = ::getpwnam("nobody");
    return nobody ? std::optional<passwd>(*nobody) : std::nullopt;
}

// The errno of the other program's attempt, 0 when it succeeded (it lets go again at once).
int otherProgramsAttempt(OtherProgram other, const PtyDevice &pty)
{
    if (other == OtherProgram::TakesTheLock) {
        // The pty's own descriptor on the device, opened before the port: one of its own.
        if (::flock(pty.slaveFd(), LOCK_EX | LOCK_NB) == -1)
            return errno;
        ::flock(pty.slaveFd(), LOCK_UN);
        return 0;
    }
    const QByteArray path = QFile::encodeName(pty.portPath());
    const auto open = [&path] {
        const int descriptor = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor == -1)
            return errno;
        ::close(descriptor);
        return 0;
    };
    if (::geteuid() != 0)
        return open();
    // As root: a child process opens it as nobody, who is given the right to by the device's mode.
    const std::optional<passwd> user = unprivilegedUser();
    if (!user || ::fchmod(pty.slaveFd(), 0666) == -1)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) == -1 || ::setresgid(user->pw_gid, user->pw_gid, user->pw_gid) == -1
            || ::setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == -1)
            ::_exit(255);
        ::_exit(open());
    }
    int status = 0;
    if (child == -1 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Messages logged while a test runs, from any thread.
class MessageLog {
public:
    MessageLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::record);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int countWarnings(const QString &text) const
    {
        const std::lock_guard lock(m_mutex);
        int count = 0;
        for (const QString &warning : m_warnings) {
            if (warning.contains(text))
                ++count;
        }
        return count;
    }
    bool containsWarning(const QString &text) const { return countWarnings(text) > 0; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageLog *log = s_current;
        if (type == QtWarningMsg) {
            const std::lock_guard lock(log->m_mutex);
            log->m_warnings.append(message);
        }
        log->m_previous(type, context, message);
    }

    static inline MessageLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_warnings;
};

} // namespace

class TestComPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void defaultDeviceName_data();
    void defaultDeviceName();
    void failureMessage_data();
    void failureMessage();

    void openWhenOpenKeepsItsEventThread();
    void endingThePortEndsItsEventThread_data();
    void endingThePortEndsItsEventThread();
    void lineSettingsInForceAfterOpen();
    void openFailsForMissingDevice();
    void openIsExclusive();
    void openPortKeepsOtherProgramsOff_data();
    void openPortKeepsOtherProgramsOff();
    void openFailsWhileAnotherProgramHoldsTheDevice_data();
    void openFailsWhileAnotherProgramHoldsTheDevice();

    void rxFlagOnEventThreadAfterLineEnd();
    void handlerReadsBytesUnaltered_data();
    void handlerReadsBytesUnaltered();
    void handlerReadOperations();
    void discardDropsWhatDriverHolds();
    void throwingHandlerDoesNotEndProgram();
    void lostDeviceClosesThePort_data();
    void lostDeviceClosesThePort();
    void lostDeviceNewsOfAnEarlierOpenIsIgnored();

    void writeArrivesUnaltered_data();
    void writeArrivesUnaltered();
    void writeWhileEventThreadReadsFlood();
    void writeToClosedPortFails_data();
    void writeToClosedPortFails();
    void writeTimeoutByDefault_data();
    void writeTimeoutByDefault();
    void writeTimesOutOnStoppedLine();
    void closeKeepsWhatTheDriverPassedOn();

    void closeDuringFloodEndsTheEventThread();
    void inputQueueBoundedWithoutLineEnd();
    void bytesBeyondFullQueueFollowWithoutNewInput();

private:
    // A port on this test's device whose handler reads everything into m_log.
    std::unique_ptr<TComPort> portOnDevice();

    // Each test has a device of its own and a closed port on it; the port goes first.
    std::unique_ptr<PtyDevice> m_pty;
    RxLog m_log;
    std::unique_ptr<TComPort> m_port;
};

enum class PortEnding { Close, Destruction };
enum class ClosedPort { NeverOpened, ClosedAgain };
Q_DECLARE_METATYPE(PortEnding)
Q_DECLARE_METATYPE(ClosedPort)
Q_DECLARE_METATYPE(OtherProgram)
Q_DECLARE_METATYPE(Hold)

void TestComPort::initTestCase()
{
    KALVENTO_REQUIRE(PtyDevice().isValid(), u"no pseudo-terminal can be opened here (openpty failed)"_s);
}

void TestComPort::init()
{
    m_pty = std::make_unique<PtyDevice>();
    QVERIFY(m_pty->isValid());
    m_log.clear();
    m_port = portOnDevice();
}

void TestComPort::cleanup()
{
    m_port.reset();
    m_pty.reset();
}

std::unique_ptr<TComPort> TestComPort::portOnDevice()
{
    auto port = std::make_unique<TComPort>();
    useDevice(*port, m_pty->portPath());
    port->OnRxFlag = readingAll(m_log);
    return port;
}

void TestComPort::defaultDeviceName_data()
{
    QTest::addColumn<TPort>("port");
    QTest::addColumn<QString>("device");
    QTest::newRow("COM1 is the first serial device") << TPort::COM1 << u"/dev/ttyS0"_s;
    QTest::newRow("COM4") << TPort::COM4 << u"/dev/ttyS3"_s;
    QTest::newRow("COM8") << TPort::COM8 << u"/dev/ttyS7"_s;
}

void TestComPort::defaultDeviceName()
{
    QFETCH(TPort, port);
    QFETCH(QString, device);
    QCOMPARE(TComPort::DefaultDeviceName(port), device);
}

void TestComPort::failureMessage_data()
{
    QTest::addColumn<ComPortStep>("step");
    QTest::addColumn<int>("osError");
    QTest::addColumn<QString>("message");
    QTest::newRow("open") << ComPortStep::Open << 2 << u"Unable to open com port (win error code: 2)"_s;
    QTest::newRow("line state") << ComPortStep::SetLineState << 22
                                << u"SetCommState function failed (win error code: 22)"_s;
    QTest::newRow("purge") << ComPortStep::Purge << 5 << u"PurgeComm function failed (win error code: 5)"_s;
    QTest::newRow("write") << ComPortStep::Write << 9 << u"WriteFile function failed (win error code: 9)"_s;
    QTest::newRow("read") << ComPortStep::Read << 11 << u"ReadFile function failed (win error code: 11)"_s;
    QTest::newRow("count input") << ComPortStep::CountInput << 5
                                 << u"ClearCommError function failed (win error code: 5)"_s;
}

void TestComPort::failureMessage()
{
    QFETCH(ComPortStep, step);
    QFETCH(int, osError);
    QFETCH(QString, message);
    const EComPort failure(step, osError);
    QCOMPARE(QString::fromUtf8(failure.what()), message);
    QCOMPARE(failure.step(), step);
    QCOMPARE(failure.osError(), osError);
}

void TestComPort::openWhenOpenKeepsItsEventThread()
{
    QVERIFY(!m_port->ComIsOpen());
    m_port->ComClose();  // closed: nothing to do
    QVERIFY(!m_port->ComIsOpen());

    m_port->ComOpen();
    QVERIFY(m_port->ComIsOpen());
    QVERIFY(!m_port->IsEventThread());
    QVERIFY(m_pty->send("one\n"));
    QTRY_COMPARE(m_log.count(), 1);

    m_port->ComOpen();  // open: nothing to do, the same event thread goes on
    QVERIFY(m_port->ComIsOpen());
    QVERIFY(m_pty->send("two\n"));
    QTRY_COMPARE(m_log.count(), 2);
    QVERIFY(!m_log.at(0).thread.isNull());
    QCOMPARE(m_log.at(1).thread, m_log.at(0).thread);
    QCOMPARE(m_log.allRead(), "one\ntwo\n"_ba);
}

void TestComPort::endingThePortEndsItsEventThread_data()
{
    QTest::addColumn<PortEnding>("ending");
    QTest::newRow("ComClose") << PortEnding::Close;
    QTest::newRow("destructor") << PortEnding::Destruction;
}

void TestComPort::endingThePortEndsItsEventThread()
{
    QFETCH(PortEnding, ending);
    m_port->ComOpen();
    QVERIFY(m_pty->send("first\n"));
    QTRY_COMPARE(m_log.count(), 1);
    const QPointer<QThread> firstThread = m_log.at(0).thread;
    QVERIFY(!firstThread.isNull());

    if (ending == PortEnding::Close) {
        m_port->ComClose();
        QVERIFY(!m_port->ComIsOpen());
        m_port->ComClose();  // closed: nothing to do
        QVERIFY(!m_port->ComIsOpen());
    } else {
        m_port.reset();
        m_port = portOnDevice();
    }
    QVERIFY(firstThread.isNull());  // ended and gone before the port's end returned

    // The device is free again; the next open reads on an event thread of its own.
    m_port->ComOpen();
    QVERIFY(m_port->ComIsOpen());
    QVERIFY(m_pty->send("second\n"));
    QTRY_COMPARE(m_log.count(), 2);
    const RxEvent second = m_log.at(1);
    QCOMPARE(second.read, "second\n"_ba);
    QVERIFY(second.isEventThread);
    QVERIFY(!second.thread.isNull());
    QVERIFY(second.thread != QThread::currentThread());
}

void TestComPort::lineSettingsInForceAfterOpen()
{
    // Leave the device as a careless earlier user might have: cooked, slow, 7E2 with both kinds
    // of flow control, so that nothing passes by luck.
    termios earlier = {};
    QCOMPARE(::tcgetattr(m_pty->slaveFd(), &earlier), 0);
    earlier.c_iflag |= ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF;
    earlier.c_oflag |= OPOST | ONLCR;
    earlier.c_lflag |= ICANON | ECHO | ISIG;
    earlier.c_cflag = (earlier.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB | CRTSCTS;
    QCOMPARE(::cfsetispeed(&earlier, B9600), 0);
    QCOMPARE(::cfsetospeed(&earlier, B9600), 0);
    QCOMPARE(::tcsetattr(m_pty->slaveFd(), TCSANOW, &earlier), 0);

    m_port->ComOpen();

    termios line = {};
    QCOMPARE(::tcgetattr(m_pty->slaveFd(), &line), 0);
    QCOMPARE(::cfgetispeed(&line), speed_t(B115200));
    QCOMPARE(::cfgetospeed(&line), speed_t(B115200));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(line.c_cflag & PARENB));
    QVERIFY(!(line.c_cflag & CSTOPB));
    QVERIFY(!(line.c_cflag & CRTSCTS));
    QVERIFY(line.c_cflag & CREAD);
    QVERIFY(!(line.c_iflag & (IXON | IXOFF | IXANY)));
    QVERIFY(!(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | PARMRK)));
    QVERIFY(!(line.c_oflag & OPOST));
    QVERIFY(!(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)));
    QCOMPARE(int(line.c_cc[VMIN]), 0);
    QCOMPARE(int(line.c_cc[VTIME]), 0);
}

void TestComPort::openFailsForMissingDevice()
{
    useDevice(*m_port, u"/dev/kalvento-no-such-device"_s);
    const std::optional<EComPort> failure = failureOf([&] { m_port->ComOpen(); });
    QVERIFY(failure);
    QCOMPARE(QString::fromUtf8(failure->what()), u"Unable to open com port (win error code: 2)"_s);
    QCOMPARE(failure->step(), ComPortStep::Open);
    QVERIFY(!m_port->ComIsOpen());

    // Nothing of the failed attempt is left in the way.
    useDevice(*m_port, m_pty->portPath());
    m_port->ComOpen();
    QVERIFY(m_port->ComIsOpen());
}

void TestComPort::openIsExclusive()
{
    m_port->ComOpen();

    TComPort second;
    useDevice(second, m_pty->portPath());
    const std::optional<EComPort> failure = failureOf([&] { second.ComOpen(); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::Open);
    QVERIFY(QString::fromUtf8(failure->what()).startsWith(u"Unable to open com port (win error code: "_s));
    QVERIFY(failure->osError() != 0);
    QVERIFY(!second.ComIsOpen());

    // The first port is untouched by the attempt.
    QVERIFY(m_port->ComIsOpen());
    QVERIFY(m_pty->send("still mine\n"));
    QTRY_COMPARE(m_log.allRead(), "still mine\n"_ba);

    m_port->ComClose();
    second.ComOpen();
    QVERIFY(second.ComIsOpen());
}

void TestComPort::openPortKeepsOtherProgramsOff_data()
{
    QTest::addColumn<OtherProgram>("other");
    QTest::addColumn<int>("refusal");  // the errno the other program meets
    QTest::newRow("serial terminal taking the device's lock") << OtherProgram::TakesTheLock << EWOULDBLOCK;
    QTest::newRow("program opening the device") << OtherProgram::OpensTheDevice << EBUSY;
}

void TestComPort::openPortKeepsOtherProgramsOff()
{
    QFETCH(OtherProgram, other);
    QFETCH(int, refusal);
    if (other == OtherProgram::OpensTheDevice)
        KALVENTO_REQUIRE(unprivilegedUser(), u"no user nobody to open the device without root's privilege"_s);

    m_port->ComOpen();
    QCOMPARE(otherProgramsAttempt(other, *m_pty), refusal);
    QVERIFY(m_port->ComIsOpen());

    // Closing the port lets go of the device.
    m_port->ComClose();
    QCOMPARE(otherProgramsAttempt(other, *m_pty), 0);
}

void TestComPort::openFailsWhileAnotherProgramHoldsTheDevice_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::newRow("serial terminal holding the lock") << Hold::Lock;
    QTest::newRow("program holding the device in exclusive mode") << Hold::ExclusiveMode;
}

void TestComPort::openFailsWhileAnotherProgramHoldsTheDevice()
{
    QFETCH(Hold, hold);
    // The other program's descriptor is the pty's own, opened before the port.
    const int holder = m_pty->slaveFd();
    if (hold == Hold::ExclusiveMode && ::geteuid() == 0 && !qEnvironmentVariableIsSet(withoutSysAdmin)) {
        // Root opens a device in exclusive mode all the same, by its CAP_SYS_ADMIN: the case runs
        // once more in a process of its own without that capability, as any other user runs it.
        KALVENTO_REQUIRE(missingTool(u"setpriv"_s, u"util-linux"_s).isEmpty(), missingTool(u"setpriv"_s, u"util-linux"_s));
        QProcess rerun;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(withoutSysAdmin), u"1"_s);
        rerun.setProcessEnvironment(environment);
        rerun.setProcessChannelMode(QProcess::MergedChannels);
        const QString testCase = QString::fromLatin1(QTest::currentTestFunction()) + u':'
                + QString::fromLatin1(QTest::currentDataTag());
        rerun.start(u"setpriv"_s, {u"--bounding-set=-sys_admin"_s, u"--"_s, QCoreApplication::applicationFilePath(),
                                   testCase});
        QVERIFY(rerun.waitForFinished(ProgramWaits::Client));
        const QByteArray output = rerun.readAll();
        QVERIFY2(rerun.exitStatus() == QProcess::NormalExit && rerun.exitCode() == 0
                         && output.contains(QByteArray("PASS   : TestComPort::").append(QTest::currentTestFunction())),
                 output.constData());
        return;
    }
    if (hold == Hold::ExclusiveMode) {
        QCOMPARE(::ioctl(holder, TIOCEXCL), 0);
    } else {
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }

    const std::optional<EComPort> failure = failureOf([&] { m_port->ComOpen(); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::Open);
    QCOMPARE(failure->osError(), EBUSY);
    QVERIFY(!m_port->ComIsOpen());

    // Once the other program lets go, the port opens.
    QCOMPARE(hold == Hold::ExclusiveMode ? ::ioctl(holder, TIOCNXCL) : ::flock(holder, LOCK_UN), 0);
    m_port->ComOpen();
    QVERIFY(m_port->ComIsOpen());
}

void TestComPort::rxFlagOnEventThreadAfterLineEnd()
{
    m_port->ComOpen();

    // Bytes without LF are queued but raise nothing: once the port has taken them, the next LF
    // raises the first event, which finds them all.
    QVERIFY(m_pty->send("abc"));
    QTRY_COMPARE(m_pty->slaveInputPending(), 0);
    QVERIFY(m_pty->send("def\n"));
    QTRY_COMPARE(m_log.count(), 1);
    const RxEvent event = m_log.at(0);
    QCOMPARE(event.read, "abcdef\n"_ba);
    QCOMPARE(event.pendingAtStart, 7);
    QVERIFY(event.isEventThread);
    QVERIFY(!event.thread.isNull());
    QVERIFY(event.thread != QThread::currentThread());

    QVERIFY(m_pty->send("\n"));
    QTRY_COMPARE(m_log.count(), 2);
    QCOMPARE(m_log.at(1).read, "\n"_ba);
    QCOMPARE(m_log.at(1).thread, event.thread);
}

void TestComPort::handlerReadsBytesUnaltered_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text line with CR LF") << "hello world\r\n"_ba;
    QTest::newRow("zero bytes") << QByteArray("\0\0a\0b\0\n", 7);
    QTest::newRow("CR and LF not translated") << "\r\n\n\r\r\r\n\n"_ba;
    QTest::newRow("bare CR before LF") << "a\rb\n"_ba;
    QTest::newRow("every byte value") << allByteValues() + '\n';
    QTest::newRow("flow and line control bytes") << QByteArray("\x11\x13\x03\x04\x1a\x7f\xff\n", 8);
}

void TestComPort::handlerReadsBytesUnaltered()
{
    QFETCH(QByteArray, bytes);
    m_port->ComOpen();

    QVERIFY(m_pty->send(bytes));
    QTRY_COMPARE(m_log.allRead(), bytes);
}

void TestComPort::handlerReadOperations()
{
    struct Seen {
        int pending = -1;
        QByteArray readNothing;
        int pendingAfterNothing = -1;
        QByteArray readTwo;
        int pendingAfterTwo = -1;
        int pendingAfterDiscard = -1;
        QByteArray readAfterDiscard;
    };
    std::mutex mutex;
    std::optional<Seen> seen;
    const auto portGoesFirst = qScopeGuard([this] { m_port->ComClose(); });  // the handler uses these

    m_port->OnRxFlag = [&](TComPort *sender) {
        Seen now;
        now.pending = sender->ComPendingInput();
        now.readNothing = sender->ComRead(0);
        now.pendingAfterNothing = sender->ComPendingInput();
        now.readTwo = sender->ComRead(2);
        now.pendingAfterTwo = sender->ComPendingInput();
        sender->ComDiscardInput();
        now.pendingAfterDiscard = sender->ComPendingInput();
        now.readAfterDiscard = sender->ComRead(10);
        const std::lock_guard lock(mutex);
        if (!seen)
            seen = now;
    };
    m_port->ComOpen();

    QVERIFY(m_pty->send("hello\r\n"));
    QTRY_VERIFY([&] {
        const std::lock_guard lock(mutex);
        return seen.has_value();
    }());
    const std::lock_guard lock(mutex);
    QCOMPARE(seen->pending, 7);
    QCOMPARE(seen->readNothing, QByteArray());
    QCOMPARE(seen->pendingAfterNothing, 7);
    QCOMPARE(seen->readTwo, "he"_ba);
    QCOMPARE(seen->pendingAfterTwo, 5);
    QCOMPARE(seen->pendingAfterDiscard, 0);
    QCOMPARE(seen->readAfterDiscard, QByteArray());
}

void TestComPort::discardDropsWhatDriverHolds()
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inFirstHandler = false;
    bool lateLineSent = false;
    bool lateLineWaited = false;
    const auto portGoesFirst = qScopeGuard([this] { m_port->ComClose(); });  // the handler uses these

    m_port->OnRxFlag = [&](TComPort *sender) {
        RxEvent event;
        event.pendingAtStart = sender->ComPendingInput();
        event.read = sender->ComRead(event.pendingAtStart);
        if (m_log.count() == 0) {
            // Hold the first handling until a further line has reached the driver.
            std::unique_lock lock(mutex);
            inFirstHandler = true;
            changed.notify_all();
            changed.wait_for(lock, 5s, [&] { return lateLineSent; });
            lateLineWaited = m_pty->waitForSlaveInput();
        }
        sender->ComDiscardInput();
        m_log.add(std::move(event));
    };
    m_port->ComOpen();

    QVERIFY(m_pty->send("first\n"));
    {
        std::unique_lock lock(mutex);
        QVERIFY(changed.wait_for(lock, 5s, [&] { return inFirstHandler; }));
    }
    QVERIFY(m_pty->send("dropped\n"));
    {
        const std::lock_guard lock(mutex);
        lateLineSent = true;
    }
    changed.notify_all();
    QTRY_COMPARE(m_log.count(), 1);
    QVERIFY(lateLineWaited);
    QCOMPARE(m_log.at(0).read, "first\n"_ba);

    // The dropped line raised nothing; the next line comes alone.
    QVERIFY(m_pty->send("last\n"));
    QTRY_COMPARE(m_log.count(), 2);
    QCOMPARE(m_log.at(1).read, "last\n"_ba);
}

void TestComPort::throwingHandlerDoesNotEndProgram()
{
    MessageLog messages;
    const auto portGoesFirst = qScopeGuard([this] { m_port->ComClose(); });  // it logs to messages
    m_port->OnRxFlag = [this](TComPort *sender) {
        RxEvent event;
        event.pendingAtStart = sender->ComPendingInput();
        event.read = sender->ComRead(event.pendingAtStart);
        const int run = m_log.count();
        m_log.add(std::move(event));
        switch (run) {
        case 0:
            throw std::runtime_error("handler failure one");
        case 1:
            throw EComPort(ComPortStep::Read, EIO);
        case 2:
            throw 42;
        default:
            break;
        }
    };
    m_port->ComOpen();

    for (int line = 1; line <= 4; ++line) {
        QVERIFY(m_pty->send("line\n"));
        QTRY_COMPARE(m_log.count(), line);
    }
    QCOMPARE(m_log.allRead(), "line\nline\nline\nline\n"_ba);
    QVERIFY(m_port->ComIsOpen());
    QVERIFY(messages.containsWarning(u"handler failure one"_s));
    QVERIFY(messages.containsWarning(u"ReadFile function failed (win error code: 5)"_s));
    QVERIFY(messages.containsWarning(u"unknown exception"_s));
}

void TestComPort::lostDeviceClosesThePort_data()
{
    QTest::addColumn<bool>("flooding");
    QTest::newRow("idle device") << false;
    QTest::newRow("device flooding lines") << true;
}

void TestComPort::lostDeviceClosesThePort()
{
    QFETCH(bool, flooding);
    int lostEvents = 0;
    m_port->OnDeviceLost = [&](TComPort *sender) {
        QVERIFY(sender == m_port.get());
        QVERIFY(!sender->ComIsOpen());
        ++lostEvents;
    };
    m_port->ComOpen();
    QVERIFY(m_pty->send("before\n"));
    QTRY_VERIFY(m_log.count() >= 1);
    const QPointer<QThread> eventThread = m_log.at(0).thread;

    if (flooding) {
        // Stopped right before the hang-up, so that lines are still on their way when it comes.
        PtyFlooder flood(m_pty->masterFd(), "0123456 abcdefghijklmnopqrstuvwxyz01234\r\n"_ba);
        QVERIFY(flood.isRunning());
        QTRY_VERIFY(m_log.count() >= 20);
        flood.stop();
        QCOMPARE(flood.writeError(), 0);
    }
    m_pty->hangUp();

    // Until the port has heard of it, writes fail as the device answers them.
    const std::optional<EComPort> failure = failureOf([&] { m_port->ComWrite("\x55\x08\x05"_ba); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::Write);
    QCOMPARE(failure->osError(), EIO);
    QCOMPARE(failure->deviceName(), m_pty->portPath());

    // Then the port closes itself and releases the device.
    QTRY_VERIFY(!m_port->ComIsOpen());
    QCOMPARE(lostEvents, 1);
    QVERIFY(eventThread.isNull());
    QCOMPARE(openDescriptorsOn(m_pty->portPath()), 1);  // the test's own

    // Closed like any closed port: closing again does nothing, nothing is raised twice.
    m_port->ComClose();
    QCoreApplication::processEvents();
    QCOMPARE(lostEvents, 1);
}

void TestComPort::lostDeviceNewsOfAnEarlierOpenIsIgnored()
{
    int lostEvents = 0;
    m_port->OnDeviceLost = [&](TComPort *) { ++lostEvents; };
    m_port->ComOpen();
    m_pty->hangUp();
    // Closed and opened on another device before the news of the loss is delivered.
    m_port->ComClose();
    PtyDevice other;
    QVERIFY(other.isValid());
    useDevice(*m_port, other.portPath());
    m_port->ComOpen();

    QVERIFY(other.send("marker\n"));
    QTRY_COMPARE(m_log.allRead(), "marker\n"_ba);
    QVERIFY(m_port->ComIsOpen());
    QCOMPARE(lostEvents, 0);
    m_port->ComClose();
}

void TestComPort::writeArrivesUnaltered_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("key frame") << "\x55\x08\x05"_ba;
    QTest::newRow("key frame with zero code") << QByteArray("\x55\x08\x00", 3);
    QTest::newRow("LF and CR in a frame") << "\x55\x08\x0a\x55\x08\x0d"_ba;
    QTest::newRow("every byte value") << allByteValues();
}

void TestComPort::writeArrivesUnaltered()
{
    QFETCH(QByteArray, bytes);
    m_port->ComOpen();

    QCOMPARE(m_port->ComWrite(bytes), qint64(bytes.size()));
    QCOMPARE(m_pty->receive(bytes.size()), bytes);
    QCOMPARE(m_port->ComWrite(QByteArray()), qint64(0));
}

void TestComPort::writeWhileEventThreadReadsFlood()
{
    m_port->OnRxFlag = readingReplies(m_log);
    m_port->ComOpen();

    PtyFlooder flood(m_pty->masterFd(), "0123456 abcdefghijklmnopqrstuvwxyz01234\r\n"_ba);
    QVERIFY(flood.isRunning());
    QTRY_VERIFY(m_log.count() >= 5);

    QByteArray written;
    for (int key = 0; key < 30; ++key) {
        const QByteArray frame = QByteArray("\x55\x08", 2) + char(key) + QByteArray("\x00\x0a\x0d", 3);
        QCOMPARE(m_port->ComWrite(frame), qint64(frame.size()));
        written += frame;
    }
    QCOMPARE(m_pty->receive(written.size()), written);
    const int eventsSoFar = m_log.count();
    QTRY_VERIFY(m_log.count() > eventsSoFar);  // the event thread went on reading meanwhile
    m_port->ComClose();
    flood.stop();
    QCOMPARE(flood.writeError(), 0);
}

void TestComPort::writeToClosedPortFails_data()
{
    QTest::addColumn<ClosedPort>("closed");
    QTest::newRow("never opened") << ClosedPort::NeverOpened;
    QTest::newRow("closed again") << ClosedPort::ClosedAgain;
}

void TestComPort::writeToClosedPortFails()
{
    QFETCH(ClosedPort, closed);
    if (closed == ClosedPort::ClosedAgain) {
        m_port->ComOpen();
        m_port->ComClose();
    }

    const std::optional<EComPort> failure = failureOf([&] { m_port->ComWrite("\x55\x08\x05"_ba); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::Write);
    QCOMPARE(QString::fromUtf8(failure->what()), u"WriteFile function failed (win error code: 9)"_s);
}

void TestComPort::writeTimeoutByDefault_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint64>("milliseconds");
    QTest::newRow("nothing") << 0 << qint64(1000);
    QTest::newRow("one byte") << 1 << qint64(1100);
    QTest::newRow("key frame") << 3 << qint64(1300);
}

void TestComPort::writeTimeoutByDefault()
{
    QFETCH(int, bytes);
    QFETCH(qint64, milliseconds);
    QCOMPARE(qint64(TComPort().WriteTimeoutFor(bytes).count()), milliseconds);
}

void TestComPort::writeTimesOutOnStoppedLine()
{
    m_port->SetWriteTimeout(0ms, 100ms);
    m_port->ComOpen();

    // A line whose output is held (as by a device that sent XOFF to a driver obeying it): the
    // frame cannot leave, so the write ends with its time-out, as no failure, sending nothing.
    QCOMPARE(::tcflow(m_pty->slaveFd(), TCOOFF), 0);
    QCOMPARE(m_port->ComWrite("abc"_ba), qint64(0));
    QCOMPARE(::tcflow(m_pty->slaveFd(), TCOON), 0);

    QCOMPARE(m_port->ComWrite("Z"_ba), qint64(1));
    QCOMPARE(m_pty->receive(1), "Z"_ba);  // nothing of the dropped frame goes ahead of it
}

void TestComPort::closeKeepsWhatTheDriverPassedOn()
{
    m_port->SetWriteTimeout(0ms, 100ms);
    m_port->ComOpen();

    // The device reads nothing until the driver has no room left, and the port closes then. A
    // pseudo-terminal has passed each byte on as it took it: all of them reach the device, none
    // is cut off (a key frame behind its first bytes, for one).
    QByteArray written;
    for (int chunk = 0;; ++chunk) {
        const QByteArray bytes(1000, char('a' + chunk % 26));
        const qint64 taken = m_port->ComWrite(bytes);
        written += bytes.first(taken);
        if (taken < bytes.size())
            break;
    }
    m_port->ComClose();

    QCOMPARE(m_pty->receive(written.size()), written);
}

void TestComPort::closeDuringFloodEndsTheEventThread()
{
    m_port->OnRxFlag = readingReplies(m_log);
    m_port->ComOpen();

    PtyFlooder flood(m_pty->masterFd(), "0123456 abcdefghijklmnopqrstuvwxyz01234\r\n"_ba);
    QVERIFY(flood.isRunning());
    QTRY_VERIFY(m_log.count() >= 20);
    const QPointer<QThread> eventThread = m_log.at(0).thread;

    // The device goes on sending, and the close still ends the event thread and returns.
    m_port->ComClose();
    QVERIFY(!m_port->ComIsOpen());
    QVERIFY(eventThread.isNull());
    flood.stop();
    QCOMPARE(flood.writeError(), 0);
}

void TestComPort::inputQueueBoundedWithoutLineEnd()
{
    m_port->ComOpen();

    PtyFlooder flood(m_pty->masterFd(), QByteArray(4096, 'x'));
    QVERIFY(flood.isRunning());
    // Without LF the event comes only for a full queue, and never for more than that.
    QTRY_VERIFY(m_log.count() >= 3);
    m_port->ComClose();
    flood.stop();
    QCOMPARE(flood.writeError(), 0);
    QCOMPARE(m_log.maxPending(), TComPort::InputQueueCapacity);
    QVERIFY(m_log.allPendingEqual(TComPort::InputQueueCapacity));
    QCOMPARE(m_log.allRead(), QByteArray(m_log.count() * TComPort::InputQueueCapacity, 'x'));
}

void TestComPort::bytesBeyondFullQueueFollowWithoutNewInput()
{
    m_port->ComOpen();

    // More than the queue holds in one burst, then silence: what did not fit when the queue
    // filled must still come through once the handler has made room.
    const QByteArray burst = QByteArray(TComPort::InputQueueCapacity + 3000, 'y') + "tail\n";
    QVERIFY(m_pty->send(burst));
    QTRY_COMPARE(m_log.allRead().size(), burst.size());
    QCOMPARE(m_log.allRead(), burst);
    QCOMPARE(m_log.at(0).pendingAtStart, TComPort::InputQueueCapacity);
}

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_com_port.moc"
