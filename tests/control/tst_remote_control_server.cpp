// The remote-control socket on its own, with handlers that record what they are asked: requests
// that are refused or make no sense, the pace of key presses, one request at a time, followers
// that read slowly, a second server and the private folder.

#include "control/key_table.h"
#include "control/lircd_reply.h"
#include "control/local_socket_connection.h"
#include "control/local_socket_listener.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_server.h"
#include "kalvento_version.h"
#include "control/remote_control_socket.h"
#include "program_waits.h"
#include "test_requirement.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray listAnswer(const QByteArray &request)
{
    return "BEGIN\n" + request + "\nSUCCESS\nDATA\n1\nkalvento\nEND\n";
}

QByteArray failureAnswer(const QByteArray &request, const QByteArray &text)
{
    return "BEGIN\n" + request + "\nERROR\nDATA\n1\n" + text + "\nEND\n";
}

// A client speaking to the socket byte by byte, on a socket of its own. It reads only when asked
// to, so a client that does not read leaves the server's answers in the system's buffers.
class RawClient {
public:
    RawClient() = default;
    ~RawClient() { close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connectToServer(const QString &socketPath = RemoteControlSocket::path())
    {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // A connection the server has not taken yet waits in its backlog: connect() succeeds.
        return m_descriptor != -1
            && ::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    // Sends everything, serving the server while the system's buffer is full.
    void send(QByteArrayView bytes)
    {
        (void)QTest::qWaitFor([&] {
            while (!bytes.isEmpty()) {
                const ssize_t sent = ::send(m_descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
                if (sent <= 0)
                    return false;
                bytes = bytes.sliced(sent);
            }
            return true;
        }, ProgramWaits::Client);
    }
    // No more requests: the writing side shut down, answers still come.
    void shutDownWriting() { ::shutdown(m_descriptor, SHUT_WR); }
    // Gone entirely.
    void close()
    {
        if (m_descriptor != -1)
            ::close(m_descriptor);
        m_descriptor = -1;
    }
    // Waits until what came holds at least size bytes, or the server closed.
    QByteArray receive(qsizetype size)
    {
        // The caller compares what came with what it expected; that tells a wait that ran out.
        (void)QTest::qWaitFor([&] { return readAvailable() || m_received.size() >= size; },
                              ProgramWaits::Client);
        return std::exchange(m_received, {});
    }
    bool waitForClose()
    {
        return QTest::qWaitFor([&] { return readAvailable(); }, ProgramWaits::Client);
    }
    const QByteArray &received() const { return m_received; }
    // Reads until the server closes, waiting in the system rather than in the event loop: for a
    // thread of its own, while the server's thread is busy.
    bool receiveUntilClosed()
    {
        const QDeadlineTimer deadline(ProgramWaits::Client);
        while (!readAvailable()) {
            pollfd readable = {m_descriptor, POLLIN, 0};
            if (deadline.hasExpired() || ::poll(&readable, 1, int(deadline.remainingTime())) < 0)
                return false;
        }
        return true;
    }

private:
    // Takes what the system holds; true once the server has closed the connection.
    bool readAvailable()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) {
                m_received.append(buffer, count);
                continue;
            }
            return count == 0 || errno == ECONNRESET;
        }
    }

    int m_descriptor = -1;
    QByteArray m_received;
};

const QByteArray TooManyClients = "Too many clients: at most 128 are served at once";

// How many connections wait in the socket's queue, not taken by the server yet; -1 when ss (of
// iproute2) cannot tell.
int connectionsQueued()
{
    QProcess ss;
    ss.start(u"ss"_s, {u"-xlH"_s, u"src"_s, RemoteControlSocket::path()});
    if (!ss.waitForFinished(ProgramWaits::Client))
        return -1;
    // u_str LISTEN <queued> <backlog> <path> ...
    const QList<QByteArray> words = ss.readAllStandardOutput().simplified().split(' ');
    bool isNumber = false;
    const int queued = words.size() > 2 ? words[2].toInt(&isNumber) : -1;
    return isNumber ? queued : -1;
}

// Waits while the server's thread does nothing else: the server takes no connection meanwhile.
bool waitWithoutServing(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(ProgramWaits::Client);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The process short of descriptors: the limit lowered to a little above those open now, and every
// free one below it taken but spare.
class DescriptorShortage {
public:
    explicit DescriptorShortage(int spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        int highest = 0;
        for (const QString &open : QDir(u"/proc/self/fd"_s).entryList(QDir::System | QDir::NoDotAndDotDot))
            highest = std::max(highest, open.toInt());
        rlimit lowered = m_limit;
        lowered.rlim_cur = rlim_t(highest + 1 + 64);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC); taken != -1;
             taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
            m_taken.push_back(taken);
        for (int i = 0; i < spare; ++i)
            freeOne();
    }
    ~DescriptorShortage()
    {
        for (const int taken : m_taken)
            ::close(taken);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    DescriptorShortage(const DescriptorShortage &) = delete;
    DescriptorShortage &operator=(const DescriptorShortage &) = delete;

    void freeOne()
    {
        ::close(m_taken.back());
        m_taken.pop_back();
    }

private:
    rlimit m_limit = {};
    std::vector<int> m_taken;
};

} // namespace

class RemoteControlServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requestsThatAreRefused_data();
    void requestsThatAreRefused();
    void requestsAreAsciiExactly_data();
    void requestsAreAsciiExactly();
    void keysArePressedInOrderAtTheirPace();
    void failureStopsTheRestOfARequest();
    void requestsActOneAtATime();
    void clientThatDoesNotReadIsBounded();
    void followerGetsEveryLine();
    void slowFollowerIsBoundedAndToldWhatItMissed_data();
    void slowFollowerIsBoundedAndToldWhatItMissed();
    void followersThatDoNotReadHoldNothingUp();
    void secondServerLeavesTheSocketToTheFirst_data();
    void secondServerLeavesTheSocketToTheFirst();
    void endRemovesOnlyItsOwnSocket_data();
    void endRemovesOnlyItsOwnSocket();
    void lockOfAnotherIsNoCopy_data();
    void lockOfAnotherIsNoCopy();
    void folderIsPrivate();
    void folderOfAnotherUserIsRefused();
    void folderWithoutRuntimeFolder();
    void clientsThatShutDownWritingGetEveryAnswer_data();
    void clientsThatShutDownWritingGetEveryAnswer();
    void departedClientStopsItsPresses();
    void manyClientsAtOnceAndTheNextIsToldWhy();
    void departedClientsDoNotCount();
    void everyRefusedClientIsToldWhy();
    void acceptingResumesAfterDescriptorsRanOut_data();
    void acceptingResumesAfterDescriptorsRanOut();
    void departedClientsPauseEndsWithIt();
    void endGivesFollowersWhatWaitsAndTheLastWord();
    void incompleteLineTimesOutAndNothingElseDoes();

private:
    void startServer(std::chrono::milliseconds maxLineWait, const std::optional<QString> &name = {});
    bool otherClientServed();
    // Followers that stay take every place the server has.
    std::vector<std::unique_ptr<RawClient>> occupyEveryPlace();

    std::unique_ptr<RemoteControlServer> m_server;
    QStringList m_pressed;            // key names, in the order pressed
    QStringList m_portRequests;       // "SELECT <n>", "OPEN" or "CLOSE", in order
    QList<qint64> m_pressedAtNs;      // when each press began, on m_clock
    QElapsedTimer m_clock;
    QString m_failOn;                 // a key whose press fails
    std::function<void()> m_duringPress;
};

void RemoteControlServerTest::init()
{
    m_pressed.clear();
    m_pressedAtNs.clear();
    m_failOn.clear();
    m_duringPress = nullptr;
    m_clock.start();
    startServer(RemoteControlServer::MaxLineWait);
}

void RemoteControlServerTest::startServer(std::chrono::milliseconds maxLineWait, const std::optional<QString> &name)
{
    m_server.reset();
    m_portRequests.clear();
    m_server = std::make_unique<RemoteControlServer>(nullptr, maxLineWait);
    m_server->SetName(name);
    m_server->OnPortRequest = [this](RemotePortAction action, int port) {
        m_portRequests.append(action == RemotePortAction::Select ? u"SELECT %1"_s.arg(port)
                              : action == RemotePortAction::Open ? u"OPEN"_s : u"CLOSE"_s);
        return std::optional<ControlFailure>();
    };
    m_server->OnKeyPress = [this](const HandsetKey &key) -> std::optional<ControlFailure> {
        m_pressed.append(key.name.toString());
        m_pressedAtNs.append(m_clock.nsecsElapsed());
        if (m_duringPress)
            std::exchange(m_duringPress, nullptr)();
        if (key.name == m_failOn)
            return ControlFailure(u"Unable to open com port (win error code: 2)"_s);
        return std::nullopt;
    };
    QVERIFY(!m_server->Listen());
}

void RemoteControlServerTest::cleanup()
{
    m_server.reset();
}

// A marker: a request of another client, answered. The server's loop has turned since whatever
// came before, and anything that was due then has happened.
bool RemoteControlServerTest::otherClientServed()
{
    RawClient other;
    if (!other.connectToServer())
        return false;
    other.send("LIST\n");
    return other.receive(listAnswer("LIST").size()) == listAnswer("LIST");
}

void RemoteControlServerTest::requestsThatAreRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closes");

    const auto refused = [](const char *row, const QByteArray &line, const QByteArray &text) {
        QTest::newRow(row) << line + '\n' << failureAnswer(line, text) << false;
    };
    refused("unknown directive", "HELLO kalvento", "Unknown directive \"HELLO\"");
    refused("no key", "SEND_ONCE kalvento",
            "SEND_ONCE needs the remote and at least one key: SEND_ONCE kalvento KEY_OK");
    refused("another remote", "SEND_ONCE tv KEY_1", "Unknown remote \"tv\": the remote is kalvento");
    refused("count too large", "SEND_ONCE kalvento KEY_1 601", "The count must be 0 to 600, not 601");
    refused("one unknown key among known ones", "SEND_ONCE kalvento KEY_1 KEY_NONE KEY_2",
            "Unknown key \"KEY_NONE\"");
    refused("TV/SAT", "SEND_ONCE kalvento KEY_TV", "KEY_TV (TV/SAT) sends nothing");
    refused("a code no key sends", "SEND_ONCE kalvento 0x16", "No key sends the code 0x16");
    // Each key after a refused one is left out as well.
    refused("unknown key before a known one", "SEND_ONCE kalvento KEY_PLAY KEY_1", "Unknown key \"KEY_PLAY\"");
    refused("TV/SAT before a known key", "SEND_ONCE kalvento KEY_TV KEY_1", "KEY_TV (TV/SAT) sends nothing");
    refused("a decimal code no key sends before a known key", "SEND_ONCE kalvento 22 KEY_1",
            "No key sends the code 22");
    refused("holding the power key", "SEND_START kalvento KEY_POWER",
            "KEY_POWER cannot be held: send it with SEND_ONCE");
    refused("holding an unknown key", "SEND_START kalvento KEY_NONE", "Unknown key \"KEY_NONE\"");
    refused("holding two keys", "SEND_START kalvento KEY_1 KEY_2",
            "SEND_START takes the remote and one key: SEND_START kalvento KEY_OK");
    refused("port without action", "PORT", "PORT takes OPEN, CLOSE or SELECT with a port from 1 to 4");
    refused("port 5", "PORT SELECT 5", "PORT takes OPEN, CLOSE or SELECT with a port from 1 to 4");
    refused("delay in words", "SET_DELAY soon", "SET_DELAY takes the milliseconds between frames, 0 to 60000");
    refused("version with words", "VERSION please", "VERSION takes no arguments");
    refused("list of two keys", "LIST kalvento KEY_1 KEY_2", "LIST takes at most a remote and a key");
    QTest::newRow("binary garbage")
        << QByteArray("\x00\x01\xfe\xff\n", 5)
        << failureAnswer(QByteArray("\\x00\\x01\xfe\xff"),
                         "Unknown directive \"\\x00\\x01\xef\xbf\xbd\xef\xbf\xbd\"")
        << false;
    QTest::newRow("empty lines and spaces")
        << QByteArray("\n   \n\t\n")
        << failureAnswer("", "bad send packet") + failureAnswer("   ", "bad send packet")
               + failureAnswer("\t", "bad send packet")
        << false;
    QTest::newRow("trailing space, as irsend sends an empty word") << QByteArray("LIST \n")
                                                                     << listAnswer("LIST ") << false;
    QTest::newRow("CR LF line end") << QByteArray("LIST\r\n") << listAnswer("LIST") << false;

    // The error shows the line's beginning, as far as a line may go.
    const auto tooLong = [](const QByteArray &line) {
        return failureAnswer(LircdReply::escaped(line.first(4096)), "A request is one line of at most 4096 bytes");
    };
    QTest::newRow("line too long") << QByteArray(5000, 'A') + '\n' << tooLong(QByteArray(5000, 'A')) << true;
    QTest::newRow("line too long by its CR") << QByteArray(4096, 'A') + "B\r\n"
                                             << tooLong(QByteArray(4097, 'A')) << true;
    QTest::newRow("no line end ever") << QByteArray(100000, 'x') << tooLong(QByteArray(100000, 'x')) << true;
    QByteArray binary;
    for (int i = 0; i < 100000; ++i)
        binary += char(i % 256 == '\n' ? 0 : i % 256);
    QTest::newRow("binary without line ends") << binary << tooLong(binary) << true;
}

void RemoteControlServerTest::requestsThatAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);

    RawClient client;
    QVERIFY(client.connectToServer());
    client.send(request);
    if (closes) {
        QVERIFY(client.waitForClose());
        QCOMPARE(client.received(), answer);
    } else {
        // A marker: its answer comes only after whatever the request was answered with.
        client.send("LIST\n");
        QCOMPARE(client.receive(answer.size() + listAnswer("LIST").size()), answer + listAnswer("LIST"));
    }
    QCOMPARE(m_pressed, QStringList());
    QVERIFY(!m_server->IsHolding());

    // Still serving.
    RawClient next;
    QVERIFY(next.connectToServer());
    next.send("LIST\n");
    QCOMPARE(next.receive(listAnswer("LIST").size()), listAnswer("LIST"));
}

void RemoteControlServerTest::requestsAreAsciiExactly_data()
{
    QTest::addColumn<QByteArray>("request");  // one line, without its end
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("pressed");

    const auto refused = [](const char *row, const QByteArray &line, const QByteArray &text) {
        QTest::newRow(row) << line << failureAnswer(line, text) << QStringList();
    };
    const auto sent = [](const char *row, const QByteArray &line, const QStringList &pressed) {
        QTest::newRow(row) << line << "BEGIN\n" + line + "\nSUCCESS\nEND\n" << pressed;
    };
    // Letters that Unicode folds to ASCII ones stand for nothing.
    refused("long s in a directive", "\xc5\xbf" "END_ONCE kalvento KEY_OK",
            "Unknown directive \"\xc5\xbf" "END_ONCE\"");
    refused("long s in a key", "SEND_ONCE kalvento KEY_\xc5\xbf" "ETUP", "Unknown key \"KEY_\xc5\xbf" "ETUP\"");
    refused("dotless i", "l\xc4\xb1st", "Unknown directive \"l\xc4\xb1st\"");
    refused("Kelvin sign", "LIST \xe2\x84\xaa" "ALVENTO",
            "Unknown remote \"\xe2\x84\xaa" "ALVENTO\": the remote is kalvento");
    refused("Kelvin sign in a port action", "PORT OPEN \xe2\x84\xaa",
            "PORT takes OPEN, CLOSE or SELECT with a port from 1 to 4");
    // ASCII letters in either case do.
    sent("ASCII in any case", "send_once KALVENTO key_ok Key_5", {u"KEY_OK"_s, u"KEY_5"_s});
    sent("port in small letters", "port select 2", {});

    // A number's value decides, however many zeros lead it.
    sent("count with leading zeros", "SEND_ONCE kalvento KEY_OK 0000000002", {u"KEY_OK"_s, u"KEY_OK"_s});
    sent("delay with many leading zeros", "SET_DELAY 000000000000000000000000000030", {});
    sent("port with leading zeros", "PORT SELECT 00000000004", {});
    refused("zeros before too large a count", "SEND_ONCE kalvento KEY_OK 0000000000601",
            "The count must be 0 to 600, not 0000000000601");
    refused("zeros before too large a delay", "SET_DELAY 0000060001",
            "SET_DELAY takes the milliseconds between frames, 0 to 60000");

    // Control bytes show escaped wherever the request is shown.
    QTest::newRow("NUL and ESC")
        << QByteArray("VERSION\0\x1b[2J", 12)
        << failureAnswer("VERSION\\x00\\x1b[2J", "Unknown directive \"VERSION\\x00\\x1b[2J\"")
        << QStringList();
    QTest::newRow("a backslash, told from an escape")
        << QByteArray("LIST kalvento \\x00") << failureAnswer("LIST kalvento \\\\x00", "Unknown key \"\\\\x00\"")
        << QStringList();
    // The CR of a CR LF is the line's end, not its content, and does not count toward its length.
    const QByteArray longest = "LIST" + QByteArray(RemoteControlConnection::MaxLineLength - 4, ' ');
    QTest::newRow("longest line, with CR LF") << longest + '\r'
        << "BEGIN\n" + longest + "\nSUCCESS\nDATA\n1\nkalvento\nEND\n" << QStringList();
}

void RemoteControlServerTest::requestsAreAsciiExactly()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, pressed);

    RawClient client;
    QVERIFY(client.connectToServer());
    client.send(QByteArray("SET_DELAY 0\n" + request + '\n'));
    const QByteArray delaySet = "BEGIN\nSET_DELAY 0\nSUCCESS\nEND\n";
    QCOMPARE(client.receive(delaySet.size() + answer.size()), delaySet + answer);
    QCOMPARE(m_pressed, pressed);
}

void RemoteControlServerTest::keysArePressedInOrderAtTheirPace()
{
    RawClient client;
    QVERIFY(client.connectToServer());
    client.send("SEND_ONCE kalvento KEY_OK 5 2\n");
    const QByteArray done = "BEGIN\nSEND_ONCE kalvento KEY_OK 5 2\nSUCCESS\nEND\n";
    QCOMPARE(client.receive(done.size()), done);
    QCOMPARE(m_pressed, (QStringList{u"KEY_OK"_s, u"KEY_OK"_s, u"KEY_5"_s, u"KEY_5"_s}));
    for (qsizetype i = 1; i < m_pressedAtNs.size(); ++i) {
        const qint64 gapMs = (m_pressedAtNs[i] - m_pressedAtNs[i - 1]) / 1000000;
        QVERIFY2(gapMs >= RemoteCommand::DefaultDelayMs, qPrintable(QString::number(gapMs)));
    }

    // The client's own pace, from the next request on.
    m_pressed.clear();
    m_pressedAtNs.clear();
    client.send("SET_DELAY 30\nSEND_ONCE kalvento KEY_1 KEY_2 KEY_3\n");
    const QByteArray paced = "BEGIN\nSET_DELAY 30\nSUCCESS\nEND\n"
                             "BEGIN\nSEND_ONCE kalvento KEY_1 KEY_2 KEY_3\nSUCCESS\nEND\n";
    QCOMPARE(client.receive(paced.size()), paced);
    QCOMPARE(m_pressed, (QStringList{u"KEY_1"_s, u"KEY_2"_s, u"KEY_3"_s}));
    for (qsizetype i = 1; i < m_pressedAtNs.size(); ++i)
        QVERIFY((m_pressedAtNs[i] - m_pressedAtNs[i - 1]) / 1000000 >= 30);
}

void RemoteControlServerTest::failureStopsTheRestOfARequest()
{
    m_failOn = u"KEY_2"_s;
    RawClient client;
    QVERIFY(client.connectToServer());
    client.send("SET_DELAY 0\nSEND_ONCE kalvento KEY_1 KEY_2 KEY_3\nLIST\n");
    const QByteArray answers = "BEGIN\nSET_DELAY 0\nSUCCESS\nEND\n"
        + failureAnswer("SEND_ONCE kalvento KEY_1 KEY_2 KEY_3",
                        "Unable to open com port (win error code: 2) after 1 of 3 frames")
        + listAnswer("LIST");
    QCOMPARE(client.receive(answers.size()), answers);
    QCOMPARE(m_pressed, (QStringList{u"KEY_1"_s, u"KEY_2"_s}));
}

void RemoteControlServerTest::requestsActOneAtATime()
{
    // The first key's press runs an event loop of its own, as the power key's wait does, while a
    // second client's request comes in: that one waits until the first press has ended.
    RawClient first;
    RawClient second;
    QVERIFY(first.connectToServer());
    QVERIFY(second.connectToServer());
    int depth = 0;
    int deepest = 0;
    const auto handler = m_server->OnKeyPress;
    m_server->OnKeyPress = [&](const HandsetKey &key) {
        deepest = std::max(deepest, ++depth);
        const std::optional<ControlFailure> failure = handler(key);
        --depth;
        return failure;
    };
    const QByteArray delaySet = "BEGIN\nSET_DELAY 0\nSUCCESS\nEND\n";
    QByteArray delayAnswer;
    m_duringPress = [&] {
        // Both lines come at once; the answer to the first shows that the server has read them.
        second.send("SET_DELAY 0\nSEND_ONCE kalvento KEY_2\n");
        delayAnswer = second.receive(delaySet.size());
        // Other clients served after that, by which time a press that did not wait would have run.
        QVERIFY(otherClientServed());
        QVERIFY(otherClientServed());
    };

    first.send("SEND_ONCE kalvento KEY_1\n");
    const QByteArray secondDone = "BEGIN\nSEND_ONCE kalvento KEY_2\nSUCCESS\nEND\n";
    QCOMPARE(second.receive(secondDone.size()), secondDone);
    QCOMPARE(delayAnswer, delaySet);
    QCOMPARE(m_pressed, (QStringList{u"KEY_1"_s, u"KEY_2"_s}));
    QCOMPARE(deepest, 1);
}

void RemoteControlServerTest::clientThatDoesNotReadIsBounded()
{
    // Many requests at once from a client that takes none of its answers for now.
    RawClient client;
    QVERIFY(client.connectToServer());
    constexpr int requests = 2000;  // answers far beyond what the system's buffer holds
    QByteArray many;
    for (int i = 0; i < requests; ++i)
        many += "LIST kalvento\n";
    client.send(many);

    const auto waitingAnswers = [this] {
        qint64 waiting = 0;
        for (const LocalSocketConnection *socket : m_server->findChildren<LocalSocketConnection *>())
            waiting += socket->bytesToWrite();
        return waiting;
    };
    QVERIFY(QTest::qWaitFor([&] { return waitingAnswers() >= RemoteControlConnection::AnswerBacklog; },
                            ProgramWaits::Client));
    // Served another client since, the server would have gone on answering by then.
    QVERIFY(otherClientServed());
    QVERIFY2(waitingAnswers() < 2 * RemoteControlConnection::AnswerBacklog,
             qPrintable(QString::number(waitingAnswers())));
    const QByteArray oneAnswer = client.receive(1);  // makes room
    QVERIFY(!oneAnswer.isEmpty());
    QVERIFY(otherClientServed());
    QVERIFY2(waitingAnswers() < 2 * RemoteControlConnection::AnswerBacklog,
             qPrintable(QString::number(waitingAnswers())));

    // Every answer comes once it reads, in order.
    QByteArray answers = oneAnswer;
    QVERIFY(QTest::qWaitFor([&] {
        answers += client.receive(1);
        return answers.count("\nEND\n") == requests;
    }, ProgramWaits::Client));
    QVERIFY(answers.startsWith("BEGIN\nLIST kalvento\nSUCCESS\nDATA\n29\n"));
}

void RemoteControlServerTest::followerGetsEveryLine()
{
    RawClient follower;
    QVERIFY(follower.connectToServer());
    follower.send("FOLLOW\n");
    const QByteArray following = "BEGIN\nFOLLOW\nSUCCESS\nEND\n";
    QCOMPARE(follower.receive(following.size()), following);
    // What a follower sends from then on is no request.
    follower.send("LIST\n");

    m_server->PublishLine(1797250000123, u"=>Keykode: 05"_s);
    m_server->PublishMissed(3);
    m_server->PublishLine(1797250000200, u"<=two\nlines"_s);
    const QByteArray stream = "LINE 1797250000123 =>Keykode: 05\nMISSED 3\nLINE 1797250000200 <=two lines\n";
    QCOMPARE(follower.receive(stream.size()), stream);

    // A follower that has shut down its writing side has only said that it sends nothing more.
    RawClient quiet;
    QVERIFY(quiet.connectToServer());
    quiet.send("FOLLOW\n");
    quiet.shutDownWriting();
    QCOMPARE(quiet.receive(following.size()), following);
    QVERIFY(otherClientServed());  // by now the server has seen the end
    m_server->PublishLine(1797250000250, u"<=for both"_s);
    const QByteArray forBoth = "LINE 1797250000250 <=for both\n";
    QCOMPARE(quiet.receive(forBoth.size()), forBoth);
    QCOMPARE(follower.receive(forBoth.size()), forBoth);

    // A client that does not follow gets none of it.
    RawClient other;
    QVERIFY(other.connectToServer());
    m_server->PublishLine(1797250000300, u"<=not for you"_s);
    other.send("LIST\n");
    QCOMPARE(other.receive(listAnswer("LIST").size()), listAnswer("LIST"));
}

void RemoteControlServerTest::slowFollowerIsBoundedAndToldWhatItMissed_data()
{
    QTest::addColumn<int>("batch");  // lines published at once

    QTest::newRow("line by line") << 1;
    QTest::newRow("in batches") << 100;
    // Larger than the backlog: the follower takes what fits of it.
    QTest::newRow("in batches over the backlog") << 4000;
}

void RemoteControlServerTest::slowFollowerIsBoundedAndToldWhatItMissed()
{
    QFETCH(int, batch);
    RawClient follower;
    QVERIFY(follower.connectToServer());
    follower.send("FOLLOW\n");
    QVERIFY(!follower.receive(1).isEmpty());

    // Far more than the system's buffer and the server's backlog together, while the follower
    // reads nothing.
    const QString text = u"<="_s + QString(100, u'x');
    constexpr int published = 40000;
    qint64 mostWaiting = 0;
    for (int i = 0; i < published; i += batch) {
        if (batch == 1) {
            m_server->PublishLine(i, text);
        } else {
            QList<PublishedLine> lines;
            for (int line = i; line < i + batch; ++line)
                lines.append({line, text});
            m_server->PublishLines(lines);
        }
        if (i % 100 != 0)
            continue;
        QCoreApplication::processEvents();
        for (const LocalSocketConnection *socket : m_server->findChildren<LocalSocketConnection *>())
            mostWaiting = std::max(mostWaiting, socket->bytesToWrite());
    }
    QVERIFY2(mostWaiting <= RemoteControlConnection::FollowerBacklog, qPrintable(QString::number(mostWaiting)));

    // It reads everything: the lines it got, then how many it missed; lines after that come on.
    QByteArray stream = follower.receive(1);
    QVERIFY(QTest::qWaitFor([&] {
        stream += follower.receive(1);
        return stream.contains("MISSED ");
    }, ProgramWaits::Client));
    m_server->PublishLine(published, u"<=after"_s);
    QVERIFY(QTest::qWaitFor([&] {
        stream += follower.receive(1);
        return stream.endsWith("<=after\n");
    }, ProgramWaits::Client));

    const QList<QByteArray> lines = stream.split('\n');
    qint64 received = 0;
    qint64 missed = 0;
    for (const QByteArray &line : lines) {
        if (line.startsWith("LINE "))
            ++received;
        else if (line.startsWith("MISSED "))
            missed += line.sliced(7).toLongLong();
    }
    QVERIFY(missed > 0);
    QCOMPARE(received + missed, qint64(published) + 1);
}

void RemoteControlServerTest::followersThatDoNotReadHoldNothingUp()
{
    // As many followers as are served beside one other client, none of them reading.
    std::vector<std::unique_ptr<RawClient>> followers(RemoteControlServer::MaxConnections - 1);
    const QByteArray following = "BEGIN\nFOLLOW\nSUCCESS\nEND\n";
    for (std::unique_ptr<RawClient> &follower : followers) {
        follower = std::make_unique<RawClient>();
        QVERIFY(follower->connectToServer());
        follower->send("FOLLOW\n");
    }
    for (const std::unique_ptr<RawClient> &follower : followers)
        QCOMPARE(follower->receive(following.size()), following);

    // A flood as the console hands it on, a batch at each turn of the event loop, with lines lost
    // on their way once every follower is far behind, until the other client has its answer.
    const QString text = u"<="_s + QString(40, u'x');
    constexpr int batch = 1000;
    constexpr qint64 farBehind = 10 * batch;  // some times what the backlog and the system hold
    qint64 published = 0;
    qint64 lost = 0;
    QTimer flood;
    connect(&flood, &QTimer::timeout, this, [&] {
        QList<PublishedLine> lines;
        for (int i = 0; i < batch; ++i)
            lines.append({published++, text});
        m_server->PublishLines(lines);
        if (published > farBehind) {
            m_server->PublishMissed(7);
            lost += 7;
        }
    });
    flood.start(0);
    RawClient asking;
    QVERIFY(asking.connectToServer());
    asking.send("VERSION\n");
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += asking.receive(0)).endsWith("END\n"), ProgramWaits::Client);
    QVERIFY(answer.contains("SUCCESS"));
    QTRY_VERIFY_WITH_TIMEOUT(published > 2 * farBehind, ProgramWaits::Client);
    flood.stop();

    // Each reads what it got, then learns how many it missed; a line after that reaches it.
    QList<QByteArray> streams;
    for (const std::unique_ptr<RawClient> &follower : followers) {
        QByteArray stream;
        QVERIFY(QTest::qWaitFor([&] {
            stream += follower->receive(0);
            return stream.contains("MISSED ");
        }, ProgramWaits::Client));
        streams.append(stream);
    }
    m_server->PublishLine(published, u"<=after"_s);
    for (std::size_t i = 0; i < followers.size(); ++i) {
        QByteArray &stream = streams[qsizetype(i)];
        QVERIFY(QTest::qWaitFor([&] {
            stream += followers[i]->receive(0);
            return stream.endsWith("<=after\n");
        }, ProgramWaits::Client));
        qint64 received = 0;
        qint64 missed = 0;
        for (const QByteArray &line : stream.split('\n')) {
            if (line.startsWith("LINE "))
                ++received;
            else if (line.startsWith("MISSED "))
                missed += line.sliced(7).toLongLong();
        }
        QVERIFY(missed > 0);
        QCOMPARE(received + missed, published + 1 + lost);
    }
}

void RemoteControlServerTest::secondServerLeavesTheSocketToTheFirst_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("twins");

    QTest::newRow("without names") << QString() << QString() << true;
    QTest::newRow("one name") << u"box1"_s << u"box1"_s << true;
    // Clients find a remote whatever the case of its letters: these are one name.
    QTest::newRow("one name in capitals") << u"box1"_s << u"BOX1"_s << true;
    QTest::newRow("one name in mixed letters") << u"Rig_Box-1.a"_s << u"rIG_bOX-1.A"_s << true;
    QTest::newRow("a name that begins as the other") << u"box1"_s << u"BOX10"_s << false;
}

void RemoteControlServerTest::secondServerLeavesTheSocketToTheFirst()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, twins);
    const auto named = [](const QString &name) { return name.isEmpty() ? std::nullopt : std::optional(name); };
    startServer(RemoteControlServer::MaxLineWait, named(first));

    RemoteControlServer secondServer;
    secondServer.SetName(named(second));
    if (!twins) {
        QVERIFY(!secondServer.Listen());
        return;
    }
    // The second names the socket that serves its name: the first's.
    const std::optional<ControlFailure> failure = secondServer.Listen();
    QVERIFY(failure);
    QCOMPARE(failure->text(), u"another copy is running and takes the remote control at %1"_s
                                  .arg(RemoteControlSocket::path(first)));
    QVERIFY(!secondServer.IsListening());
    QCOMPARE(QFile::exists(RemoteControlSocket::path(second)), second == first);
    RawClient client;
    QVERIFY(client.connectToServer(RemoteControlSocket::path(first)));
    client.send(QByteArray("SEND_ONCE " + (second.isEmpty() ? QByteArray("kalvento") : second.toUtf8()) + " KEY_9\n"));
    QVERIFY(client.receive(1).contains("SUCCESS"));
    QCOMPARE(m_pressed, QStringList{u"KEY_9"_s});

    // Once the first has ended, its socket is gone and the next one can take its place.
    m_server.reset();
    QVERIFY(!QFile::exists(RemoteControlSocket::path(first)));
    QVERIFY(!secondServer.Listen());
    QVERIFY(QFile::exists(RemoteControlSocket::path(second)));
}

void RemoteControlServerTest::endRemovesOnlyItsOwnSocket_data()
{
    QTest::addColumn<bool>("socket");  // else a plain file
    QTest::newRow("another socket") << true;
    QTest::newRow("a file") << false;
}

void RemoteControlServerTest::endRemovesOnlyItsOwnSocket()
{
    QFETCH(bool, socket);
    // Its socket removed, and something else put in its place (another copy's socket, for one):
    // the server's end leaves it there.
    const QByteArray path = QFile::encodeName(RemoteControlSocket::path());
    QCOMPARE(::unlink(path.constData()), 0);
    int other = -1;
    if (socket) {
        other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(other, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    } else {
        QFile file(RemoteControlSocket::path());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    struct stat before = {};
    QCOMPARE(::lstat(path.constData(), &before), 0);

    m_server.reset();
    struct stat after = {};
    QCOMPARE(::lstat(path.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    if (other != -1)
        ::close(other);
    QCOMPARE(::unlink(path.constData()), 0);
}

void RemoteControlServerTest::lockOfAnotherIsNoCopy_data()
{
    QTest::addColumn<bool>("otherUser");  // else a link to a lock held elsewhere
    QTest::newRow("a lock file of another user") << true;
    QTest::newRow("a link to a lock held elsewhere") << false;
}

void RemoteControlServerTest::lockOfAnotherIsNoCopy()
{
    QFETCH(bool, otherUser);
    if (otherUser)
        KALVENTO_REQUIRE(::getuid() == 0, u"giving a file to another user takes root"_s);
    m_server.reset();
    // Left in the folder while it was open to others, and held: by a process of that user, as
    // far as the server can tell (a lock taken here, on a description of its own).
    const QString lock = RemoteControlSocket::lockPath();
    QVERIFY(QFile::remove(lock));
    const QTemporaryDir elsewhere;
    const QString held = otherUser ? lock : elsewhere.filePath(u"lircd.lock"_s);
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(holder != -1);
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    if (otherUser)
        QCOMPARE(::fchown(holder, 65534, 65534), 0);
    else
        QVERIFY(QFile::link(held, lock));

    RemoteControlServer server;
    const std::optional<ControlFailure> failure = server.Listen();
    ::close(holder);
    QVERIFY(!failure);
    QVERIFY(server.IsListening());
    struct stat status = {};
    QCOMPARE(::lstat(QFile::encodeName(lock).constData(), &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(status.st_uid, ::getuid());
}

void RemoteControlServerTest::folderIsPrivate()
{
    const QString folder = RemoteControlSocket::folder();
    m_server.reset();
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther));
    RemoteControlServer server;
    QVERIFY(!server.Listen());
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0700));

    // A link in the folder's place is refused, wherever it leads.
    QTemporaryDir elsewhere;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QTemporaryDir linked;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(linked.path()));
    QVERIFY(QFile::link(elsewhere.path(), linked.filePath(u"kalvento"_s)));
    RemoteControlServer throughLink;
    const QString failure = throughLink.Listen().value_or(ControlFailure({})).text();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QVERIFY2(failure.startsWith(u"no remote control: %1 is not a folder of its own"_s
                                    .arg(linked.filePath(u"kalvento"_s))),
             qPrintable(failure));
}

void RemoteControlServerTest::folderOfAnotherUserIsRefused()
{
    KALVENTO_REQUIRE(::getuid() == 0, u"giving a folder to another user takes root"_s);
    m_server.reset();
    const QString folder = RemoteControlSocket::folder();
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    RemoteControlServer server;
    const QString failure = server.Listen().value_or(ControlFailure({})).text();
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
    QCOMPARE(failure, u"no remote control: %1 belongs to another user"_s.arg(folder));
    QVERIFY(!server.IsListening());
}

void RemoteControlServerTest::folderWithoutRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString fallback = u"/tmp/kalvento-%1"_s.arg(::getuid());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString unset = RemoteControlSocket::path();
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    const QString relative = RemoteControlSocket::path();
    qputenv("XDG_RUNTIME_DIR", runtime);
    QCOMPARE(unset, fallback + u"/lircd"_s);
    QCOMPARE(relative, fallback + u"/lircd"_s);
    QCOMPARE(RemoteControlSocket::path(), QString::fromLocal8Bit(runtime) + u"/kalvento/lircd"_s);
}

void RemoteControlServerTest::clientsThatShutDownWritingGetEveryAnswer_data()
{
    QTest::addColumn<QStringList>("client");  // a program and its arguments; empty: a raw socket
    QTest::addColumn<QByteArray>("requests");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QStringList>("portRequests");

    const QByteArray twoSelects = "PORT SELECT 2\nPORT SELECT 1\n";
    const QByteArray twoSelected = "BEGIN\nPORT SELECT 2\nSUCCESS\nEND\nBEGIN\nPORT SELECT 1\nSUCCESS\nEND\n";
    const QStringList bothPorts{u"SELECT 2"_s, u"SELECT 1"_s};
    const QByteArray version = "BEGIN\nVERSION\nSUCCESS\nDATA\n1\nkalvento " KALVENTO_VERSION "\nEND\n";
    const QString path = RemoteControlSocket::path();
    // socat waits half a second for answers after its input ends, unless told otherwise; a loaded
    // machine may take longer.
    const QStringList socat{u"socat"_s, u"-t"_s, u"120"_s, u"-"_s, u"UNIX-CONNECT:"_s + path};
    const QStringList nc{u"nc"_s, u"-N"_s, u"-U"_s, path};
    QTest::newRow("socat, version") << socat << QByteArray("VERSION\n") << version << QStringList();
    QTest::newRow("socat, two ports") << socat << twoSelects << twoSelected << bothPorts;
    QTest::newRow("nc, version") << nc << QByteArray("VERSION\n") << version << QStringList();
    QTest::newRow("nc, two ports") << nc << twoSelects << twoSelected << bothPorts;
    QTest::newRow("raw, two ports") << QStringList() << twoSelects << twoSelected << bothPorts;
    QTest::newRow("raw, last line without its end")
        << QStringList() << QByteArray("PORT SELECT 2\nPORT SELECT 3")
        << QByteArray("BEGIN\nPORT SELECT 2\nSUCCESS\nEND\n")
               + failureAnswer("PORT SELECT 3", "A request ends with a line end")
        << QStringList{u"SELECT 2"_s};
}

void RemoteControlServerTest::clientsThatShutDownWritingGetEveryAnswer()
{
    QFETCH(QStringList, client);
    QFETCH(QByteArray, requests);
    QFETCH(QByteArray, answers);
    QFETCH(QStringList, portRequests);

    QByteArray received;
    if (client.isEmpty()) {
        RawClient raw;
        QVERIFY(raw.connectToServer());
        raw.send(requests);
        raw.shutDownWriting();
        QVERIFY(raw.waitForClose());
        received = raw.received();
    } else {
        KALVENTO_REQUIRE(missingTool(client.front(), client.front() == u"nc" ? u"netcat-openbsd"_s
                                                                              : client.front()).isEmpty(),
                         missingTool(client.front(), client.front()));
        QProcess process;
        process.start(client.front(), client.sliced(1));
        QVERIFY(process.waitForStarted(ProgramWaits::Start));
        process.write(requests);
        process.closeWriteChannel();
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ProgramWaits::Client));
        QCOMPARE(process.readAllStandardError(), QByteArray());
        received = process.readAllStandardOutput();
    }
    QCOMPARE(received, answers);
    QCOMPARE(m_portRequests, portRequests);
}

void RemoteControlServerTest::departedClientStopsItsPresses()
{
    RawClient leaving;
    RawClient waiting;
    QVERIFY(leaving.connectToServer());
    QVERIFY(waiting.connectToServer());
    m_duringPress = [&] {
        // Another client's request comes to wait behind the presses, then both clients go.
        waiting.send("SET_DELAY 0\nSEND_ONCE kalvento KEY_1\n");
        const QByteArray delaySet = "BEGIN\nSET_DELAY 0\nSUCCESS\nEND\n";
        QCOMPARE(waiting.receive(delaySet.size()), delaySet);
        QVERIFY(otherClientServed());  // by now the server has its SEND_ONCE
        waiting.close();
        leaving.close();
    };
    leaving.send("SET_DELAY 0\nSEND_ONCE kalvento KEY_OK 600\n");

    // The press under way ends, the rest are not sent, and the request that waited is dropped.
    RawClient next;
    QVERIFY(next.connectToServer());
    QVERIFY(QTest::qWaitFor([&] { return m_pressed.size() == 1 && !m_duringPress; }, ProgramWaits::Client));
    next.send("SEND_ONCE kalvento KEY_2\n");
    const QByteArray sent = "BEGIN\nSEND_ONCE kalvento KEY_2\nSUCCESS\nEND\n";
    QCOMPARE(next.receive(sent.size()), sent);
    QCOMPARE(m_pressed, (QStringList{u"KEY_OK"_s, u"KEY_2"_s}));
}

void RemoteControlServerTest::manyClientsAtOnceAndTheNextIsToldWhy()
{
    // More clients connect at once than the server serves, before it takes any: the system keeps
    // them all waiting for it (the listen backlog), rather than refusing them.
    constexpr int connecting = RemoteControlServer::MaxConnections + 72;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < connecting; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        QVERIFY2(clients.back()->connectToServer(), qPrintable(u"client %1: %2"_s.arg(i).arg(errno)));
    }

    // The first MaxConnections are served; every later one is told why not, in the answer to its
    // request, and closed.
    const QByteArray listTooMany = failureAnswer("LIST", "Too many clients: at most 128 are served at once");
    for (int i = RemoteControlServer::MaxConnections; i < connecting; ++i)
        clients[std::size_t(i)]->send("LIST\n");
    for (int i = RemoteControlServer::MaxConnections; i < connecting; ++i) {
        QVERIFY(clients[std::size_t(i)]->waitForClose());
        QCOMPARE(clients[std::size_t(i)]->received(), listTooMany);
    }
    for (int i = 0; i < RemoteControlServer::MaxConnections; ++i) {
        RawClient &client = *clients[std::size_t(i)];
        client.send("LIST\n");
        QCOMPARE(client.receive(listAnswer("LIST").size()), listAnswer("LIST"));
    }

    // irsend, which writes before it reads, says why.
    KALVENTO_REQUIRE(missingTool(u"irsend"_s, u"lirc"_s).isEmpty(), missingTool(u"irsend"_s, u"lirc"_s));
    QProcess irsend;
    irsend.start(u"irsend"_s, {u"-d"_s, RemoteControlSocket::path(), u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_OK"_s});
    QVERIFY(QTest::qWaitFor([&] { return irsend.state() == QProcess::NotRunning; }, ProgramWaits::Client));
    QCOMPARE(irsend.exitStatus(), QProcess::NormalExit);
    QVERIFY(irsend.exitCode() != 0);
    const QByteArray said = irsend.readAllStandardOutput() + irsend.readAllStandardError();
    QVERIFY2(said.contains("Too many clients: at most 128 are served at once"), said.constData());
    QCOMPARE(m_pressed, QStringList());

    // One goes; the next takes its place.
    clients.front().reset();
    QVERIFY(QTest::qWaitFor([&] { return otherClientServed(); }, ProgramWaits::Client));
}

std::vector<std::unique_ptr<RawClient>> RemoteControlServerTest::occupyEveryPlace()
{
    std::vector<std::unique_ptr<RawClient>> followers;
    const QByteArray following = "BEGIN\nFOLLOW\nSUCCESS\nEND\n";
    for (int i = 0; i < RemoteControlServer::MaxConnections; ++i) {
        auto follower = std::make_unique<RawClient>();
        if (!follower->connectToServer())
            return {};
        follower->send("FOLLOW\n");
        if (follower->receive(following.size()) != following)
            return {};
        followers.push_back(std::move(follower));
    }
    return followers;
}

void RemoteControlServerTest::departedClientsDoNotCount()
{
    KALVENTO_REQUIRE(missingTool(u"irsend"_s, u"lirc"_s).isEmpty(), missingTool(u"irsend"_s, u"lirc"_s));
    KALVENTO_REQUIRE(missingTool(u"ss"_s, u"iproute2"_s).isEmpty(), missingTool(u"ss"_s, u"iproute2"_s));
    // More clients than are served come and go at once, and irsend comes after them, all before
    // the server takes any: it takes them in one go, before it has read any of them.
    for (int i = 0; i < RemoteControlServer::MaxConnections + 72; ++i) {
        RawClient departing;
        QVERIFY(departing.connectToServer());
    }
    QProcess irsend;
    irsend.start(u"irsend"_s, {u"-d"_s, RemoteControlSocket::path(), u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_OK"_s});
    QVERIFY(waitWithoutServing([] { return connectionsQueued() == RemoteControlServer::MaxConnections + 73; }));

    QVERIFY(QTest::qWaitFor([&] { return irsend.state() == QProcess::NotRunning; }, ProgramWaits::Client));
    QVERIFY2(irsend.exitStatus() == QProcess::NormalExit && irsend.exitCode() == 0,
             irsend.readAllStandardOutput().constData());
    QCOMPARE(m_pressed, QStringList{u"KEY_OK"_s});
}

void RemoteControlServerTest::everyRefusedClientIsToldWhy()
{
    KALVENTO_REQUIRE(missingTool(u"irsend"_s, u"lirc"_s).isEmpty(), missingTool(u"irsend"_s, u"lirc"_s));
    KALVENTO_REQUIRE(missingTool(u"ss"_s, u"iproute2"_s).isEmpty(), missingTool(u"ss"_s, u"iproute2"_s));
    const auto followers = occupyEveryPlace();
    QCOMPARE(followers.size(), size_t(RemoteControlServer::MaxConnections));

    // More irsends at once than twice the places, all waiting in the system's queue before the
    // server takes any; each writes its request and waits for the answer.
    constexpr int refused = 300;
    const QTemporaryDir said;
    QProcess burst;
    burst.start(u"bash"_s, {u"-c"_s,
                            u"for i in $(seq %1); do (irsend -d \"$0\" SEND_ONCE kalvento KEY_%2 > \"$1/$i\" 2>&1; "
                            "echo \"exit $?\" >> \"$1/$i\") & done; wait"_s.arg(refused).arg(u"$((i % 9 + 1))"_s),
                            RemoteControlSocket::path(), said.path()});
    QVERIFY(waitWithoutServing([] { return connectionsQueued() == refused; }));
    QVERIFY(QTest::qWaitFor([&] { return burst.state() == QProcess::NotRunning; }, ProgramWaits::Client));

    // Every one is told why, in the answer to its own request: irsend finds its request shown
    // back, and says what the server said.
    for (int i = 1; i <= refused; ++i) {
        QFile file(said.filePath(QString::number(i)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains(TooManyClients) && text.endsWith("exit 1\n"), text.constData());
    }
    QCOMPARE(m_pressed, QStringList());
}

void RemoteControlServerTest::acceptingResumesAfterDescriptorsRanOut_data()
{
    QTest::addColumn<bool>("refusedClientLeaves");  // else a descriptor comes free elsewhere
    QTest::newRow("a refused client is told and goes") << true;
    QTest::newRow("a descriptor comes free elsewhere in the process") << false;
}

void RemoteControlServerTest::acceptingResumesAfterDescriptorsRanOut()
{
    QFETCH(bool, refusedClientLeaves);
    // A refused client is told on its own only after the test.
    startServer(std::chrono::hours(1));
    // Followers that stay: none of them leaves to make room.
    const auto followers = occupyEveryPlace();
    QCOMPARE(followers.size(), size_t(RemoteControlServer::MaxConnections));
    RawClient first;
    RawClient next;
    QVERIFY(first.connectToServer());
    QVERIFY(next.connectToServer());

    // Descriptors for the first client, none for the next.
    DescriptorShortage shortage(1);
    const auto *listener = m_server->findChild<LocalSocketListener *>();
    QVERIFY(listener);
    QVERIFY(QTest::qWaitFor([&] { return !listener->isAccepting(); }, ProgramWaits::Client));

    if (refusedClientLeaves) {
        first.send("LIST\n");
        QVERIFY(first.waitForClose());
        QCOMPARE(first.received(), failureAnswer("LIST", TooManyClients));
    } else {
        shortage.freeOne();
    }
    next.send("LIST\n");
    QVERIFY(next.waitForClose());
    QCOMPARE(next.received(), failureAnswer("LIST", TooManyClients));
}

void RemoteControlServerTest::departedClientsPauseEndsWithIt()
{
    // A client with the longest pause between its frames leaves after the first.
    RawClient leaving;
    QVERIFY(leaving.connectToServer());
    leaving.send("SET_DELAY 60000\nSEND_ONCE kalvento KEY_1 KEY_2\n");
    QVERIFY(QTest::qWaitFor([&] { return m_pressed.size() == 1; }, ProgramWaits::Client));
    QVERIFY(otherClientServed());  // by now the server waits out the pause
    leaving.close();

    // The next client's key does not wait for that pause, and the rest is never sent.
    RawClient next;
    QVERIFY(next.connectToServer());
    next.send("SET_DELAY 0\nSEND_ONCE kalvento KEY_3\n");
    const QByteArray sent = "BEGIN\nSET_DELAY 0\nSUCCESS\nEND\nBEGIN\nSEND_ONCE kalvento KEY_3\nSUCCESS\nEND\n";
    QCOMPARE(next.receive(sent.size()), sent);
    QCOMPARE(m_pressed, (QStringList{u"KEY_1"_s, u"KEY_3"_s}));
    // Far from the pause (timers may end a little early, never this early).
    const qint64 heldBackMs = (m_pressedAtNs[1] - m_pressedAtNs[0]) / 1000000;
    QVERIFY2(heldBackMs < 60000 / 2, qPrintable(u"held back %1 ms"_s.arg(heldBackMs)));
}

void RemoteControlServerTest::endGivesFollowersWhatWaitsAndTheLastWord()
{
    RawClient behind;
    QVERIFY(behind.connectToServer());
    behind.send("FOLLOW\n");
    const QByteArray following = "BEGIN\nFOLLOW\nSUCCESS\nEND\n";
    QCOMPARE(behind.receive(following.size()), following);
    // Far more than the system's buffer and the server's backlog hold, while it reads nothing.
    constexpr int published = 40000;
    const QString text = u"<="_s + QString(100, u'x');
    for (int i = 0; i < published; ++i) {
        m_server->PublishLine(1797250000000 + i, text);
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }

    // It reads only as the program ends, and gets what waited for it, how much it missed, and the
    // last word, before the connection closes.
    bool closed = false;
    std::unique_ptr<QThread> reader(QThread::create([&] { closed = behind.receiveUntilClosed(); }));
    reader->start();
    m_server->End(1797250099999);
    QVERIFY(reader->wait(QDeadlineTimer(ProgramWaits::Client)));
    QVERIFY(closed);
    QVERIFY(!QFile::exists(RemoteControlSocket::path()));

    QList<QByteArray> lines = behind.received().split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());  // after the last line end
    QCOMPARE(lines.takeLast(), QByteArray("ENDED 1797250099999"));
    QVERIFY2(lines.last().startsWith("MISSED "), lines.last().constData());
    const qint64 missed = lines.takeLast().sliced(7).toLongLong();
    QVERIFY(missed > 0);
    const QByteArray lineEnd = ' ' + text.toUtf8();
    for (const QByteArray &line : std::as_const(lines))
        QVERIFY2(line.startsWith("LINE 17972500") && line.endsWith(lineEnd), line.constData());
    QCOMPARE(lines.size() + missed, qint64(published));
}

void RemoteControlServerTest::incompleteLineTimesOutAndNothingElseDoes()
{
    using namespace std::chrono_literals;
    startServer(300ms);
    RawClient idle;
    RawClient follower;
    RawClient slow;
    QVERIFY(idle.connectToServer());
    QVERIFY(follower.connectToServer());
    QVERIFY(slow.connectToServer());
    idle.send("LIST\n");
    QCOMPARE(idle.receive(listAnswer("LIST").size()), listAnswer("LIST"));
    follower.send("FOLLOW\n");
    const QByteArray following = "BEGIN\nFOLLOW\nSUCCESS\nEND\n";
    QCOMPARE(follower.receive(following.size()), following);

    slow.send("LIST kal");
    QVERIFY(slow.waitForClose());
    QCOMPARE(slow.received(), failureAnswer("LIST kal", "A request line must end within 0.3 s of its start"));

    // Waiting between whole requests, or following, is no fault: both are still served.
    idle.send("VERSION\n");
    QVERIFY(idle.receive(1).startsWith("BEGIN\nVERSION\nSUCCESS\n"));
    m_server->PublishLine(1797250000123, u"<=still here"_s);
    const QByteArray line = "LINE 1797250000123 <=still here\n";
    QCOMPARE(follower.receive(line.size()), line);
}

int main(int argc, char *argv[])
{
    const QTemporaryDir runtimeFolder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    QCoreApplication application(argc, argv);
    RemoteControlServerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remote_control_server.moc"
