/*
 * Serialises every write to the socket under one mutex, through a duplicated descriptor that the
 * sender closes itself. Each send first finishes m_owed, the unsent tail of an earlier escape or
 * command, and sends nothing new while that tail remains. sendData reports progress in data bytes,
 * not in escaped bytes, so its caller can count whole data bytes.
 */
#include "link/network_port_sender.h"

#include "link/com_port_error.h"
#include "link/network_socket_os.h"
#include "link/telnet_session.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

NetworkPortSender::NetworkPortSender(int socket, bool telnet)
    : m_descriptor(::fcntl(socket, F_DUPFD_CLOEXEC, 0))
    , m_telnet(telnet)
{
    if (m_descriptor == -1)
        throw EComPort(ComPortStep::Open, errno);
}

NetworkPortSender::~NetworkPortSender()
{
    ::close(m_descriptor);
}

qint64 NetworkPortSender::sendData(QByteArrayView data, std::chrono::milliseconds timeout)
{
    const std::lock_guard lock(m_mutex);
    if (!m_telnet)
        return sendAfterOwed(data, timeout);
    const QByteArray escaped = TelnetSession::escapeData(data);
    const qint64 sent = sendAfterOwed(escaped, timeout);
    if (sent == escaped.size())
        return data.size();
    // Counts the data bytes whose whole escape went; a doubled 0xFF cut in two is owed its
    // second half.
    qint64 whole = 0;
    qint64 position = 0;
    for (const char byte : data) {
        const qint64 width = quint8(byte) == 0xFF ? 2 : 1;
        // Example: data 41 FF 42 escapes to 41 FF FF 42; with 2 bytes sent, 41 counts whole and
        // the started FF owes its second FF.
        if (position + width > sent) {
            if (position < sent)
                m_owed.append(escaped.sliced(sent, position + width - sent));
            break;
        }
        position += width;
        ++whole;
    }
    return whole;
}

void NetworkPortSender::sendCommands(QByteArrayView commands, std::chrono::milliseconds timeout)
{
    const std::lock_guard lock(m_mutex);
    const qint64 sent = sendAfterOwed(commands, timeout);
    // Whatever part of the commands did not go is owed in full, so it goes out ahead of the next
    // data or commands.
    m_owed.append(commands.sliced(sent));
}

qint64 NetworkPortSender::sendAfterOwed(QByteArrayView bytes, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    if (!m_owed.isEmpty()) {
        const qint64 sent = NetworkSocketOs::send(m_descriptor, m_owed, deadline);
        m_owed.remove(0, sent);
        // Returning 0 means none of the new bytes went, since the owed tail still comes first.
        if (!m_owed.isEmpty())
            return 0;
    }
    return NetworkSocketOs::send(m_descriptor, bytes, deadline);
}

NetworkPortWriter::NetworkPortWriter(std::shared_ptr<NetworkPortSender> sender)
    : m_sender(std::move(sender))
{
}

qint64 NetworkPortWriter::write(const QByteArray &bytes, std::chrono::milliseconds timeout)
{
    return m_sender->sendData(bytes, timeout);
}
