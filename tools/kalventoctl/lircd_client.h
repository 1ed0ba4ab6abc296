#pragma once
// The client's side of lircd's protocol, as kalventoctl speaks it with the program's
// remote-control socket (control/remote_command.h): one request a line, each answered by a
// packet
//   BEGIN / <the request> / SUCCESS or ERROR / [DATA / <n> / <n lines>] / END
// A packet that echoes another request (a broadcast such as lircd's SIGHUP) is passed over. After
// FOLLOW the program sends the stream of console lines instead. Failures throw CtlFailure.
//
// No call waits without bound for a program that has stopped: connecting, sending and each part
// of an answer wait at most the silence limit. Silence alone is no proof, though: a SEND_ONCE of
// many keys, or a request waiting behind other clients' work, is answered late by a program that
// is well. So once the limit passes, a second connection asks VERSION; a program that answers it
// is alive and is waited for again, one that does not ends the wait (NotAnswering). The stream
// after FOLLOW has no such limit: a device may be quiet for hours.
//
// What a server may send is bounded too: a line of at most MaxLineLength bytes, an answer of at
// most MaxDataLines data lines and MaxAnswerLength bytes. A longer one ends the connection's use
// (LineTooLong, AnswerTooLong) instead of growing without end.

#include "tools/kalventoctl/local_socket_client.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class TerminationSignals;

class LircdClient {
public:
    static constexpr qsizetype MaxLineLength = 1024 * 1024;
    static constexpr int MaxDataLines = 4096;
    static constexpr qsizetype MaxAnswerLength = 4 * 1024 * 1024;

    // Connects to the socket at path (see LocalSocketClient::connectTo).
    LircdClient(const QString &socketPath, std::chrono::milliseconds silenceLimit);

    // Sends one request, without its line end, and waits for the answer: its data lines on
    // success. An error answer throws Refused with the program's text; an answer that breaks off
    // throws ClosedEarly, one that makes no sense NotUnderstood. With interruption, one of its
    // signals coming before the answer throws Interrupted.
    QStringList request(const QByteArray &line, const TerminationSignals *interruption = nullptr);

    // Sends FOLLOW and waits for its answer, as request() does: the port's state, as STATUS
    // gives it. From then on the program sends stream lines.
    QStringList follow();
    // The next stream line, without its line end; none once the program has closed the
    // connection. Waits as long as it takes.
    std::optional<QByteArray> nextStreamLine();
    // Waits until nextStreamLine() would not wait, at most until deadline; false when the
    // deadline came first.
    [[nodiscard]] bool waitForStreamLine(std::chrono::steady_clock::time_point deadline);

    // For reading the stream of several programs at once: reads what has come without waiting
    // (false once the program has closed the connection), and hands out the whole lines it holds.
    bool receiveAvailable();
    std::optional<QByteArray> takeLine();
    int descriptor() const { return m_socket.descriptor(); }

private:
    QStringList exchange(const QByteArray &request, const TerminationSignals *interruption);
    // The next whole line of an answer; throws ClosedEarly when the program closes first.
    QByteArray answerLine(const QByteArray &request, const TerminationSignals *interruption);
    // Reads up to the END of a packet that is no answer to request.
    void passOverPacket(const QByteArray &request, const TerminationSignals *interruption);
    // Whether the program answers VERSION on a connection of its own within the silence limit.
    bool answersVersion() const;
    // Where the first line not yet handed out ends; -1 while it has not. Looks at new bytes only.
    // Throws LineTooLong for a line longer than MaxLineLength.
    qsizetype lineEnd();

    LocalSocketClient m_socket;
    std::chrono::milliseconds m_silenceLimit;
    QByteArray m_received;
    qsizetype m_lineStart = 0;  // where the line not yet handed out begins in m_received
    qsizetype m_scanned = 0;    // how far m_received is known to hold no line end
    qsizetype m_answerLength = 0;  // of the answer being read
    bool m_closed = false;  // the program has closed the connection
    bool m_asksVersion = true;  // false on the connection that asks VERSION itself
};
