#pragma once
// kalventoctl itself: does what its arguments ask of a running Kalvento, the copy chosen by -d or
// the one that runs (or, for the key list, of nobody), and is the one place that reports failures: one line on standard error, the
// usage after a usage error, and the exit status.

#include <QByteArrayView>
#include <QFile>
#include <QStringList>

#include <chrono>

class FollowStream;
class LircdClient;
struct CtlInvocation;

class Kalventoctl {
public:
    // Runs the command the arguments give, the program's name first; returns the exit status.
    int run(const QStringList &arguments);

private:
    // The copy a command works: its socket, and its remote when known without asking it.
    struct Copy {
        QString socketPath;
        QString remote;
    };
    static Copy chosenCopy(const CtlInvocation &invocation);

    void execute(const CtlInvocation &invocation);
    void send(const CtlInvocation &invocation);
    void wait(const CtlInvocation &invocation);
    void hold(const CtlInvocation &invocation);
    // Reads the stream of follower until a line from the device matches pattern, received after
    // a key's frame went out when afterSent, and prints its text. Throws NoReply once timeout has
    // passed without one.
    void awaitReply(LircdClient &follower, FollowStream &stream, const QString &pattern,
                    std::chrono::milliseconds timeout, bool afterSent);
    void listKeys();
    void port(const CtlInvocation &invocation);
    void status(const CtlInvocation &invocation);
    void follow(const CtlInvocation &invocation);
    void listCopies(const CtlInvocation &invocation);

    // Prints to standard output, or appends to file (created for the user alone when missing).
    void openOutput(const QString &file);
    // Writes the text and flushes it, so that it is out at once. Throws Output.
    void write(QByteArrayView text);
    void writeLine(QByteArrayView line);

    QFile m_output;
    QString m_outputName;
};
