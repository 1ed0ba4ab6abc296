#include "tools/kalventoctl/lircd_client.h"

#include "control/decimal_number.h"
#include "tools/kalventoctl/ctl_failure.h"

namespace {

constexpr QByteArrayView FollowRequest = "FOLLOW";

// A line count of DATA: decimal digits only, and no more than a reader can hold.
std::optional<int> dataLineCount(QByteArrayView text)
{
    constexpr int Largest = 1'000'000;
    const auto count = DecimalNumber::bounded(text, 0, Largest);
    return count ? std::optional<int>(int(*count)) : std::nullopt;
}

} // namespace

LircdClient::LircdClient(const QString &socketPath)
{
    m_socket.connectTo(socketPath);
}

QStringList LircdClient::request(const QByteArray &line)
{
    return exchange(line);
}

QStringList LircdClient::follow()
{
    return exchange(FollowRequest.toByteArray());
}

bool LircdClient::waitForStreamLine(std::chrono::steady_clock::time_point deadline)
{
    while (!m_received.contains('\n') && !m_closed) {
        if (!m_socket.waitReadable(deadline))
            return false;
        m_closed = !m_socket.receive(m_received);
    }
    return true;
}

std::optional<QByteArray> LircdClient::nextStreamLine()
{
    return nextLine();
}

QStringList LircdClient::exchange(const QByteArray &request)
{
    m_socket.send(QByteArray(request + '\n'));
    const auto notUnderstood = [&request](const QByteArray &line) {
        return CtlFailure(CtlFailure::Reason::NotUnderstood, QString::fromUtf8(request),
                          QString::fromUtf8(line));
    };
    for (;;) {
        const QByteArray begin = answerLine(request);
        if (begin != "BEGIN")
            throw notUnderstood(begin);
        // The program answers a line it could not take as a request (one too long) without
        // repeating it, and then closes the connection. Any other packet that does not repeat
        // this request is not its answer (lircd's SIGHUP broadcast, for one): passed over.
        const QByteArray echo = answerLine(request);
        if (!echo.isEmpty() && echo != request) {
            passOverPacket(request);
            continue;
        }
        const QByteArray outcome = answerLine(request);
        const bool refused = outcome == "ERROR";
        if (!refused && (outcome != "SUCCESS" || echo.isEmpty()))
            throw notUnderstood(outcome);
        QStringList data;
        QByteArray next = answerLine(request);
        if (next == "DATA") {
            const QByteArray countLine = answerLine(request);
            const auto count = dataLineCount(countLine);
            if (!count)
                throw notUnderstood(countLine);
            for (int i = 0; i < *count; ++i)
                data.append(QString::fromUtf8(answerLine(request)));
            next = answerLine(request);
        }
        if (next != "END")
            throw notUnderstood(next);

        if (refused && data.isEmpty())
            throw CtlFailure(CtlFailure::Reason::RefusedSilently, QString::fromUtf8(request));
        if (refused)
            throw CtlFailure(CtlFailure::Reason::Refused, data.join(u' '));
        return data;
    }
}

void LircdClient::passOverPacket(const QByteArray &request)
{
    while (answerLine(request) != "END")
        continue;
}

QByteArray LircdClient::answerLine(const QByteArray &request)
{
    std::optional<QByteArray> line = nextLine();
    if (!line)
        throw CtlFailure(CtlFailure::Reason::ClosedEarly, QString::fromUtf8(request));
    return *std::move(line);
}

std::optional<QByteArray> LircdClient::nextLine()
{
    for (;;) {
        const qsizetype end = m_received.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_received.left(end);
            m_received.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        // What came after the last line end, if anything, is a line cut off: nothing to use.
        if (m_closed || !m_socket.receive(m_received)) {
            m_closed = true;
            return std::nullopt;
        }
    }
}
