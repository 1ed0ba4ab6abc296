#pragma once
// A blocking connection to a local stream socket (a Unix domain socket), the client's end of the
// program's remote-control socket. Every call waits until it is done; failures throw CtlFailure,
// carrying the system's error number.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>

class LocalSocketClient {
public:
    LocalSocketClient() = default;
    ~LocalSocketClient();
    LocalSocketClient(const LocalSocketClient &) = delete;
    LocalSocketClient &operator=(const LocalSocketClient &) = delete;

    // Connects to the socket at path. Throws NotRunning when nothing listens there (no socket,
    // or one that a program which has ended left behind), Connect for any other failure.
    void connectTo(const QString &path);

    // Hands all bytes to the system. Throws Send.
    void send(QByteArrayView bytes);

    // Waits until bytes come and appends them to received. False once the other end has closed
    // the connection. Throws Receive.
    [[nodiscard]] bool receive(QByteArray &received);

    // Waits until receive() would not wait (bytes came, or the other end closed), at most until
    // deadline; false when the deadline came first. Throws Receive.
    [[nodiscard]] bool waitReadable(std::chrono::steady_clock::time_point deadline);

private:
    int m_descriptor = -1;
    QString m_path;
};
