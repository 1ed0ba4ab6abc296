// What followers that never read cost the real program under a flood of reply lines: for 0, 10
// and 127 FOLLOW clients, each a round of its own with a fresh program and device, a pseudo-
// terminal as the device writes N lines of 40 characters and CR LF as fast as the pty takes them.
// Meanwhile another client asks VERSION about every 10 ms. Printed per round: the program's CPU
// time from the flood's start until it settles (all its threads, from /proc), the longest a
// VERSION waited for its answer, and the longest gap between two answers. The program is seen
// from outside only: the gaps between answers stand in for the gaps between its event loop's
// turns (a turn that took longer shows as a gap at least as long, less the 10 ms between asks).
//
//     build/bench/bench_follower_flood [lines]        (default 1000000)
//
// KALVENTO_EXE names another build of the program to measure in place of this one's.

#include "control/remote_control_socket.h"
#include "numbered_flood.h"
#include "program_fixture.h"
#include "program_run.h"
#include "pty_device.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int AskEveryMs = 10;
// The flood is over once the program, after the device has written the last line, uses less
// than this share of a core over one SettleWindowMs.
constexpr int SettleWindowMs = 100;
constexpr double SettledShare = 0.05;
constexpr int GiveUpMs = 120000;

// CPU time of every thread of the process, in nanoseconds, as the scheduler counts it.
qint64 processCpuNs(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + u"/schedstat"_s));
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// A client of the socket: blocking requests with a deadline; or a follower that never reads
// after FOLLOW's answer.
class Client {
public:
    Client() = default;
    ~Client()
    {
        if (m_descriptor != -1)
            ::close(m_descriptor);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connectTo(const QString &socketPath)
    {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_descriptor != -1
            && ::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }

    bool send(QByteArrayView request)
    {
        return ::send(m_descriptor, request.data(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    }

    // Reads until an answer has ended ("END"); empty when none came in time.
    QByteArray answer(int timeoutMs = GiveUpMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_received.endsWith("END\n")) {
            pollfd readable = {m_descriptor, POLLIN, 0};
            if (::poll(&readable, 1, int(deadline.remainingTime())) <= 0)
                return {};
            char buffer[4096];
            const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, 0);
            if (count <= 0)
                return {};
            m_received.append(buffer, count);
        }
        return std::exchange(m_received, {});
    }

private:
    int m_descriptor = -1;
    QByteArray m_received;
};

struct Round {
    int followers = 0;
    double cpuMs = 0;
    double worstAnswerMs = 0;
    double longestGapMs = 0;
    int answers = 0;
    QString failure;
};

Round runRound(int followers, const QByteArray &flood)
{
    Round round;
    round.followers = followers;
    const auto fail = [&round](const QString &why) {
        round.failure = why;
        return round;
    };

    PtyDevice device;
    ProgramCopy folder("[Port]\nCOM=1\n\n" + ProgramFixture::devicesSection({{1, device.portPath()}}));
    if (!device.isValid() || !folder.isValid())
        return fail(u"no device or no copy of the program"_s);
    // Another build, an earlier commit's for one, in place of this one's.
    if (const QString other = qEnvironmentVariable("KALVENTO_EXE"); !other.isEmpty()) {
        if (!QFile::remove(folder.executable()) || !QFile::copy(other, folder.executable()))
            return fail(u"cannot run "_s + other);
    }
    ProgramRun run(folder.executable());
    run.setEnvironmentVariable(u"XDG_RUNTIME_DIR"_s, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    run.setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    if (!run.start())
        return fail(u"the program did not start"_s);

    const QString socket = RemoteControlSocket::path();
    auto control = std::make_unique<Client>();
    const QDeadlineTimer started(ProgramWaits::Start);
    while (!control->connectTo(socket)) {
        if (started.hasExpired())
            return fail(u"the program did not listen at "_s + socket);
        control = std::make_unique<Client>();
        ::usleep(10000);
    }
    if (!control->send("PORT OPEN\n") || !control->answer().contains("SUCCESS"))
        return fail(u"the port did not open"_s);

    std::vector<std::unique_ptr<Client>> following;
    for (int i = 0; i < followers; ++i) {
        auto &follower = following.emplace_back(std::make_unique<Client>());
        if (!follower->connectTo(socket) || !follower->send("FOLLOW\n") || !follower->answer().contains("SUCCESS"))
            return fail(u"follower %1 was not served"_s.arg(i + 1));
    }

    std::atomic<bool> written{false};
    std::atomic<bool> writeFailed{false};
    const qint64 cpuBefore = processCpuNs(run.pid());
    QElapsedTimer clock;
    clock.start();
    std::thread writer([&] {
        writeFailed = !device.send(flood);
        written = true;
    });

    qint64 lastAnswerNs = clock.nsecsElapsed();
    qint64 windowStartNs = lastAnswerNs;
    qint64 windowCpu = cpuBefore;
    qint64 settledCpu = -1;
    while (settledCpu < 0) {
        const qint64 askedNs = clock.nsecsElapsed();
        if (!control->send("VERSION\n") || control->answer().isEmpty())
            break;
        const qint64 answeredNs = clock.nsecsElapsed();
        ++round.answers;
        round.worstAnswerMs = std::max(round.worstAnswerMs, double(answeredNs - askedNs) / 1e6);
        round.longestGapMs = std::max(round.longestGapMs, double(answeredNs - lastAnswerNs) / 1e6);
        lastAnswerNs = answeredNs;

        if (answeredNs - windowStartNs >= qint64(SettleWindowMs) * 1000000) {
            const qint64 cpu = processCpuNs(run.pid());
            if (written && double(cpu - windowCpu) < SettledShare * double(answeredNs - windowStartNs))
                settledCpu = windowCpu;
            windowStartNs = answeredNs;
            windowCpu = cpu;
        }
        if (answeredNs > qint64(GiveUpMs) * 1000000)
            break;
        const qint64 nextAskNs = askedNs + qint64(AskEveryMs) * 1000000;
        if (const qint64 waitNs = nextAskNs - clock.nsecsElapsed(); waitNs > 0)
            ::usleep(useconds_t(waitNs / 1000));
    }
    writer.join();
    following.clear();
    run.signal(SIGTERM);
    run.endedInOrder();
    if (writeFailed)
        return fail(u"the flood could not be written to the device"_s);
    if (settledCpu < 0)
        return fail(u"the program did not settle, or stopped answering"_s);
    round.cpuMs = double(settledCpu - cpuBefore) / 1e6;
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // The copies' sockets where this process finds them, and no other program's.
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    const QByteArray flood = numberedFlood(lines);
    std::printf("%d lines through a pty, VERSION asked every %d ms by another client\n\n", lines, AskEveryMs);
    std::printf("| followers that do not read | flood CPU (ms) | worst VERSION answer (ms) "
                "| longest gap between answers (ms) | answers |\n|---|---|---|---|---|\n");
    int failures = 0;
    for (const int followers : {0, 10, 127}) {
        const Round round = runRound(followers, flood);
        if (!round.failure.isEmpty()) {
            ++failures;
            std::printf("| %d | %s | | | |\n", followers, qPrintable(round.failure));
        } else {
            std::printf("| %d | %.0f | %.1f | %.1f | %d |\n", followers, round.cpuMs, round.worstAnswerMs,
                        round.longestGapMs, round.answers);
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
