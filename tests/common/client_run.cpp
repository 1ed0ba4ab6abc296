/*
 * Runs a client program as a child process and keeps the test's event loop turning while it waits,
 * using QTest::qWaitFor. ClientProcess starts its QProcess in the constructor and gathers standard
 * output into m_output as it arrives. FollowingClient is socat connected to a Unix socket: it
 * sends FOLLOW and reads the records that come after the answer's "\nEND\n". runClient starts a
 * client, waits for it and packs the result into a ClientRun, and the destructor kills any client
 * still running.
 */
#include "client_run.h"

#include "program_waits.h"

#include <QTest>

#include <csignal>

ClientProcess::ClientProcess(const QString &program, const QStringList &arguments,
                             const QProcessEnvironment &environment)
{
    // Gathering on each readyRead lets m_output grow while qWaitFor runs events; output() then
    // adds whatever came after the last signal.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                     [this] { m_output += m_process.readAllStandardOutput(); });
    m_process.setProcessEnvironment(environment);
    m_process.start(program, arguments);
}

void ClientProcess::interrupt()
{
    if (isRunning())
        ::kill(pid_t(m_process.processId()), SIGINT);
}

ClientProcess::~ClientProcess()
{
    if (isRunning()) {
        m_process.kill();
        (void)QTest::qWaitFor([this] { return !isRunning(); }, ProgramWaits::Client);
    }
}

bool ClientProcess::waitUntilFinished()
{
    // A client that never started is not running either, so the wait alone would report true for
    // it.
    return QTest::qWaitFor([this] { return !isRunning(); }, ProgramWaits::Client) && !failedToStart();
}

int ClientProcess::exitCode() const
{
    // A CrashExit, such as a kill by the destructor or a signal, reports -1 instead of QProcess's
    // exit code.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ClientProcess::signal(int number)
{
    // A client that has ended has no pid, and kill(0) would signal the test's own process group.
    if (const qint64 running = m_process.processId(); running > 0)
        ::kill(pid_t(running), number);
}

QByteArray ClientProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QStringList ClientProcess::linesOf(const QByteArray &text)
{
    // Example: "a\nb\n" splits into "a", "b", "" and the empty last item is dropped, while "a\nb"
    // keeps both; empty text gives an empty list.
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    if (lines.back().isEmpty())
        lines.removeLast();  // after the line end of the last line
    return lines;
}

namespace {

constexpr QByteArrayView FollowAnswerEnd = "\nEND\n";

} // namespace

FollowingClient::FollowingClient(const QString &socketPath)
    : ClientProcess(QStringLiteral("socat"), {QStringLiteral("-"), QStringLiteral("UNIX-CONNECT:") + socketPath})
{
    write("FOLLOW\n");
}

bool FollowingClient::isFollowing()
{
    return output().contains(FollowAnswerEnd);
}

QList<QByteArray> FollowingClient::records()
{
    const QByteArray received = output();
    const qsizetype answerEnd = received.indexOf(FollowAnswerEnd);
    if (answerEnd < 0)
        return {};
    QList<QByteArray> lines = received.sliced(answerEnd + FollowAnswerEnd.size()).split('\n');
    lines.removeLast();  // after the last line end, or a line not ended yet
    return lines;
}

QList<QByteArray> FollowingClient::recordsWithoutTimes()
{
    QList<QByteArray> records = this->records();
    for (QByteArray &record : records) {
        // MISSED has no time.
        const QList<QByteArray> words = record.split(' ');
        if (words.size() >= 2 && words.front() != "MISSED")
            record = words.front() + record.sliced(words[0].size() + 1 + words[1].size());
    }
    return records;
}

ClientRun runClient(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment)
{
    ClientProcess process(program, arguments, environment);
    ClientRun run;
    run.finished = process.waitUntilFinished();
    if (process.failedToStart()) {
        // A start failure counts as finished, so it is not taken for a timeout; err carries the
        // reason.
        run.finished = true;
        run.err = "cannot start " + program.toLocal8Bit() + ": " + process.errorString().toLocal8Bit();
        return run;
    }
    // exitCode stays -1 for a client still running, which the destructor kills on return.
    if (run.finished)
        run.exitCode = process.exitCode();
    run.out = process.output();
    run.err = process.errorOutput();
    return run;
}
