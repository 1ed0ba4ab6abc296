#pragma once
// Runs a client program (irsend, kalventoctl) while this thread's event loop keeps running: the
// program under test may live in the test's own process and must go on serving it.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A client as a process of its own; what it prints is collected as it comes.
class ClientProcess {
public:
    ClientProcess(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // One still running (a follower) is killed, which needs nothing of the program.
    ~ClientProcess();
    ClientProcess(const ClientProcess &) = delete;
    ClientProcess &operator=(const ClientProcess &) = delete;

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool failedToStart() const { return m_process.error() == QProcess::FailedToStart; }
    QString errorString() const { return m_process.errorString(); }
    // Waits, generously (ProgramWaits::Client), for the client to end; false when it is still
    // running or never started.
    [[nodiscard]] bool waitUntilFinished();

    // Interrupts the client as Ctrl-C in its terminal would (SIGINT).
    void interrupt();

    // The exit status; -1 when it did not end by itself.
    int exitCode() const;
    // Whether a signal ended it.
    bool endedBySignal() const { return !isRunning() && m_process.exitStatus() == QProcess::CrashExit; }
    // Sends it a signal, as Ctrl-C in its terminal (SIGINT) does.
    void signal(int number);

    QByteArray output();
    QStringList outputLines() { return linesOf(output()); }
    QByteArray errorOutput() { return m_process.readAllStandardError(); }
    // Hands the client bytes on its standard input, which stays open.
    void write(const QByteArray &bytes) { m_process.write(bytes); }

    static QStringList linesOf(const QByteArray &text);

private:
    QProcess m_process;
    QByteArray m_output;
};

// socat following the lines of the copy at a socket (FOLLOW), as any client sees them.
class FollowingClient : public ClientProcess {
public:
    explicit FollowingClient(const QString &socketPath);

    // Whether FOLLOW has been answered: whatever is published from now on reaches the client.
    bool isFollowing();
    // The records that came after FOLLOW's answer, each without its line end.
    QList<QByteArray> records();
    // The records' kind and words, without their times ("LINE <=ok" for "LINE 17... <=ok").
    QList<QByteArray> recordsWithoutTimes();
};

struct ClientRun {
    bool finished = false;  // false: still running after ProgramWaits::Client, and killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the client to its end.
ClientRun runClient(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
