#pragma once
// The client's side of lircd's protocol, as kalventoctl speaks it with the program's
// remote-control socket (control/remote_command.h): one request a line, each answered by a
// packet
//   BEGIN / <the request> / SUCCESS or ERROR / [DATA / <n> / <n lines>] / END
// A packet that echoes another request (a broadcast such as lircd's SIGHUP) is passed over. After
// FOLLOW the program sends the stream of console lines instead. Every call blocks until it is
// done; failures throw CtlFailure.

#include "tools/kalventoctl/local_socket_client.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class LircdClient {
public:
    // Connects to the socket at path (see LocalSocketClient::connectTo).
    explicit LircdClient(const QString &socketPath);

    // Sends one request, without its line end, and waits for the answer: its data lines on
    // success. An error answer throws Refused with the program's text; an answer that breaks off
    // throws ClosedEarly, one that makes no sense NotUnderstood.
    QStringList request(const QByteArray &line);

    // Sends FOLLOW and waits for its answer, as request() does: the port's state, as STATUS
    // gives it. From then on the program sends stream lines.
    QStringList follow();
    // The next stream line, without its line end; none once the program has closed the
    // connection.
    std::optional<QByteArray> nextStreamLine();
    // Waits until nextStreamLine() would not wait, at most until deadline; false when the
    // deadline came first.
    [[nodiscard]] bool waitForStreamLine(std::chrono::steady_clock::time_point deadline);

private:
    QStringList exchange(const QByteArray &request);
    // The next whole line of an answer; throws ClosedEarly when the program closes first.
    QByteArray answerLine(const QByteArray &request);
    // Reads up to the END of a packet that is no answer to request.
    void passOverPacket(const QByteArray &request);
    std::optional<QByteArray> nextLine();

    LocalSocketClient m_socket;
    QByteArray m_received;
    bool m_closed = false;  // the program has closed the connection
};
