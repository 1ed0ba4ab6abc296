/*
 * Gathers bytes from the program's socket into m_received and hands them out as whole lines.
 * m_lineStart and m_scanned mark the next line and how far a line end has been looked for.
 * exchange sends one request and reads its packet line by line through answerLine, which waits
 * under a silence deadline that is renewed whenever bytes arrive. When that deadline passes, a
 * second connection asks VERSION before the client gives up. Stream lines are read with the same
 * buffer and the same line splitting, after follow() has taken its answer.
 */
#include "tools/kalventoctl/lircd_client.h"

#include "control/decimal_number.h"
#include "tools/kalventoctl/ctl_failure.h"
#include "tools/kalventoctl/termination_signals.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Reason = CtlFailure::Reason;
using std::chrono::steady_clock;

constexpr QByteArrayView FollowRequest = "FOLLOW";
constexpr QByteArrayView VersionRequest = "VERSION";

} // namespace

LircdClient::LircdClient(const QString &socketPath, std::chrono::milliseconds silenceLimit)
    : m_silenceLimit(silenceLimit)
{
    // The silence limit also bounds how long connecting may take.
    m_socket.connectTo(socketPath, silenceLimit);
}

QStringList LircdClient::request(const QByteArray &line, const TerminationSignals *interruption)
{
    return exchange(line, interruption);
}

QStringList LircdClient::follow()
{
    return exchange(FollowRequest.toByteArray(), nullptr);
}

bool LircdClient::waitForStreamLine(steady_clock::time_point deadline)
{
    // Also returns true once the connection has closed, so that the next nextStreamLine() returns
    // none at once instead of waiting.
    while (lineEnd() < 0 && !m_closed) {
        if (m_socket.waitReadable(deadline) == LocalSocketClient::Readiness::DeadlinePassed)
            return false;
        receiveAvailable();
    }
    return true;
}

std::optional<QByteArray> LircdClient::nextStreamLine()
{
    for (;;) {
        if (std::optional<QByteArray> line = takeLine())
            return line;
        // What came after the last line end, if anything, is a line cut off: nothing to use.
        if (m_closed)
            return std::nullopt;
        // The readiness is not needed: receiveAvailable() finds out for itself whether bytes or
        // the end came.
        static_cast<void>(m_socket.waitReadable(steady_clock::time_point::max()));
        receiveAvailable();
    }
}

bool LircdClient::receiveAvailable()
{
    if (m_closed)
        return false;
    // Lines already handed out are dropped before more is read, so the buffer holds only the
    // unfinished line. m_scanned moves back by the same amount to keep pointing at the same byte:
    // lineStart 10 and scanned 14 become 0 and 4.
    if (m_lineStart > 0) {
        m_received.remove(0, m_lineStart);
        m_scanned -= m_lineStart;
        m_lineStart = 0;
    }
    m_closed = !m_socket.receive(m_received);
    return !m_closed;
}

qsizetype LircdClient::lineEnd()
{
    // Starts past the bytes already known to hold no line end, so a long line that comes in many
    // reads is not searched from its start each time.
    const qsizetype end = m_received.indexOf('\n', std::max(m_scanned, m_lineStart));
    m_scanned = end < 0 ? m_received.size() : end;
    // Also counts a line still without its end, so an endless line throws before the buffer grows
    // past the limit.
    const qsizetype length = (end < 0 ? m_received.size() : end) - m_lineStart;
    // A CR before the line end is no part of the line.
    if (length > MaxLineLength + 1)
        throw CtlFailure(Reason::LineTooLong, QString::number(MaxLineLength));
    return end;
}

std::optional<QByteArray> LircdClient::takeLine()
{
    const qsizetype end = lineEnd();
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_received.sliced(m_lineStart, end - m_lineStart);
    m_lineStart = end + 1;
    // The next line begins past the '\n', and nothing of it has been scanned yet.
    m_scanned = m_lineStart;
    if (line.endsWith('\r'))
        line.chop(1);
    // After any CR is dropped, this catches a line of MaxLineLength + 1 bytes with no CR, which
    // lineEnd let through.
    if (line.size() > MaxLineLength)
        throw CtlFailure(Reason::LineTooLong, QString::number(MaxLineLength));
    return line;
}

QStringList LircdClient::exchange(const QByteArray &request, const TerminationSignals *interruption)
{
    m_socket.send(QByteArray(request + '\n'));
    // The count covers the whole exchange, packets that are passed over included, so broadcasts
    // also count toward MaxAnswerLength.
    m_answerLength = 0;
    const auto notUnderstood = [&request](const QByteArray &line) {
        return CtlFailure(Reason::NotUnderstood, QString::fromUtf8(request), QString::fromUtf8(line));
    };
    for (;;) {
        const QByteArray begin = answerLine(request, interruption);
        if (begin != "BEGIN")
            throw notUnderstood(begin);
        // The program answers a line it could not take as a request (one too long) without
        // repeating it, and then closes the connection. Any other packet that does not repeat
        // this request is not its answer (lircd's SIGHUP broadcast, for one): passed over.
        const QByteArray echo = answerLine(request, interruption);
        // An empty echo is accepted here only to be checked below: it may stand only before ERROR.
        if (!echo.isEmpty() && echo != request) {
            passOverPacket(request, interruption);
            continue;
        }
        const QByteArray outcome = answerLine(request, interruption);
        const bool refused = outcome == "ERROR";
        if (!refused && (outcome != "SUCCESS" || echo.isEmpty()))
            throw notUnderstood(outcome);
        QStringList data;
        QByteArray next = answerLine(request, interruption);
        if (next == "DATA") {
            const QByteArray countLine = answerLine(request, interruption);
            if (!DecimalNumber::isDigits(QByteArrayView(countLine)))
                throw notUnderstood(countLine);
            // Returns none for a count above MaxDataLines, so the data lines are never read.
            const auto count = DecimalNumber::bounded(QByteArrayView(countLine), 0, MaxDataLines);
            if (!count)
                throw CtlFailure(Reason::AnswerTooLong, QString::fromUtf8(request),
                                 u"%1 lines"_s.arg(MaxDataLines));
            for (qint64 i = 0; i < *count; ++i)
                data.append(QString::fromUtf8(answerLine(request, interruption)));
            next = answerLine(request, interruption);
        }
        if (next != "END")
            throw notUnderstood(next);

        if (refused && data.isEmpty())
            throw CtlFailure(Reason::RefusedSilently, QString::fromUtf8(request));
        // The program's lines are joined by spaces into one message.
        if (refused)
            throw CtlFailure(Reason::Refused, data.join(u' '));
        return data;
    }
}

void LircdClient::passOverPacket(const QByteArray &request, const TerminationSignals *interruption)
{
    while (answerLine(request, interruption) != "END")
        continue;
}

QByteArray LircdClient::answerLine(const QByteArray &request, const TerminationSignals *interruption)
{
    auto deadline = steady_clock::now() + m_silenceLimit;
    for (;;) {
        if (std::optional<QByteArray> line = takeLine()) {
            m_answerLength += line->size() + 1;
            if (m_answerLength > MaxAnswerLength)
                throw CtlFailure(Reason::AnswerTooLong, QString::fromUtf8(request),
                                 u"%1 bytes"_s.arg(MaxAnswerLength));
            return *std::move(line);
        }
        if (m_closed)
            throw CtlFailure(Reason::ClosedEarly, QString::fromUtf8(request));
        // -1 is passed when there is no interruption descriptor to watch along with the socket.
        switch (m_socket.waitReadable(deadline, interruption ? interruption->descriptor() : -1)) {
        case LocalSocketClient::Readiness::Readable:
            // Bytes, or the end: either way the program was heard.
            receiveAvailable();
            // The limit bounds each silence, not the whole answer: a program that keeps sending is
            // waited for as long as it sends.
            deadline = steady_clock::now() + m_silenceLimit;
            break;
        case LocalSocketClient::Readiness::OtherReadable:
            throw CtlFailure(Reason::Interrupted);
        case LocalSocketClient::Readiness::DeadlinePassed:
            // The probe's own connection has m_asksVersion false, so a silent probe fails at once
            // instead of asking VERSION again. After a probe answer, another full silence limit
            // begins.
            if (!m_asksVersion || !answersVersion())
                throw CtlFailure(Reason::NotAnswering, m_socket.path(), CtlFailure::seconds(m_silenceLimit));
            deadline = steady_clock::now() + m_silenceLimit;
            break;
        }
    }
}

bool LircdClient::answersVersion() const
{
    try {
        LircdClient probe(m_socket.path(), m_silenceLimit);
        probe.m_asksVersion = false;
        probe.request(VersionRequest.toByteArray());
        return true;
    } catch (const CtlFailure &failure) {
        // An error is an answer too (too many clients, for one).
        return failure.reason() == Reason::Refused || failure.reason() == Reason::RefusedSilently;
    }
}
