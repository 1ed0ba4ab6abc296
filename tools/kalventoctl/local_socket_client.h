#pragma once
// A connection to a local stream socket (a Unix domain socket), the client's end of the
// program's remote-control socket. Connecting and sending wait at most the silence limit given;
// reading waits as long as the caller says. Failures throw CtlFailure, carrying the system's
// error number.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>

class LocalSocketClient {
public:
    LocalSocketClient() = default;
    ~LocalSocketClient();
    LocalSocketClient(const LocalSocketClient &) = delete;
    LocalSocketClient &operator=(const LocalSocketClient &) = delete;

    // Connects to the socket at path. Throws NotRunning when there is no socket, LeftBehind when
    // a program that has ended left it, NotAnswering when the program takes no connection within
    // limit (one that is stopped, with its queue of waiting connections full), Connect for any
    // other failure. Sending waits at most limit, too.
    void connectTo(const QString &path, std::chrono::milliseconds limit);

    // Hands all bytes to the system. Throws Send, or NotAnswering when the program takes none for
    // the limit.
    void send(QByteArrayView bytes);

    // Appends what has come, without waiting, up to 64 KiB at a time. False once the other end
    // has closed the connection. Throws Receive.
    [[nodiscard]] bool receive(QByteArray &received);

    enum class Readiness { Readable, DeadlinePassed, OtherReadable };
    // Waits until receive() would not wait (bytes came, or the other end closed), at most until
    // deadline, or until the other descriptor (when not -1) becomes readable. Throws Receive.
    [[nodiscard]] Readiness waitReadable(std::chrono::steady_clock::time_point deadline, int other = -1);

    // For waiting on several connections at once (follow --all).
    int descriptor() const { return m_descriptor; }
    // Waits until one of the descriptors becomes readable, at most until deadline; those that
    // are (none when the deadline came first). Throws Receive.
    static QList<int> waitReadable(const QList<int> &descriptors, std::chrono::steady_clock::time_point deadline);
    QString path() const { return m_path; }

private:
    int m_descriptor = -1;
    QString m_path;
    std::chrono::milliseconds m_limit{0};
};
