#include "control/remote_control_connection.h"

#include "control/lircd_reply.h"

#include <QLocalSocket>

using namespace Qt::StringLiterals;

RemoteControlConnection::RemoteControlConnection(QLocalSocket *socket, int delayMs, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_delayMs(delayMs)
{
    m_socket->setParent(this);
    // What the client sends beyond one line stays in the system's buffer until it is wanted.
    m_socket->setReadBufferSize(MaxLineLength + 1);
    connect(m_socket, &QLocalSocket::readyRead, this, &RemoteControlConnection::readRequests);
    connect(m_socket, &QLocalSocket::bytesWritten, this, &RemoteControlConnection::written);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        Q_EMIT disconnected();
        deleteLater();
    });
    // Lines may have come with the connection itself.
    QMetaObject::invokeMethod(this, &RemoteControlConnection::readRequests, Qt::QueuedConnection);
}

void RemoteControlConnection::answer(const QByteArray &reply)
{
    Q_ASSERT(m_answerPending);
    m_answerPending = false;
    m_socket->write(reply);
    // Not from here: the answer may be given while the request is still being handed on.
    QMetaObject::invokeMethod(this, &RemoteControlConnection::readRequests, Qt::QueuedConnection);
}

void RemoteControlConnection::readRequests()
{
    if (m_following) {
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    while (!m_answerPending && m_socket->state() == QLocalSocket::ConnectedState
           && m_socket->bytesToWrite() < AnswerBacklog) {
        // Taken with read(), which lets the socket fetch more from the system once its buffer,
        // full for a while, has been emptied.
        m_unread += m_socket->read(MaxLineLength + 1 - m_unread.size());
        const qsizetype lineEnd = m_unread.indexOf('\n');
        if (lineEnd >= 0) {
            const QByteArray line = m_unread.first(lineEnd);
            m_unread.remove(0, lineEnd + 1);
            m_answerPending = true;
            Q_EMIT requestReceived(line);
            continue;
        }
        if (m_unread.size() <= MaxLineLength)
            return;  // the rest of the line is still to come
        // No line end within MaxLineLength: whatever it is, it is no request.
        m_socket->write(LircdReply::failure(
                {}, u"A request is one line of at most %1 bytes"_s.arg(MaxLineLength)));
        m_socket->disconnectFromServer();
        return;
    }
}

void RemoteControlConnection::follow()
{
    m_following = true;
    readRequests();
}

void RemoteControlConnection::sendStreamLine(const QByteArray &line)
{
    catchUp();
    if (m_missed > 0 || m_socket->bytesToWrite() + line.size() > FollowerBacklog) {
        ++m_missed;
        return;
    }
    m_socket->write(line);
}

void RemoteControlConnection::countMissed(qint64 lines)
{
    m_missed += lines;
    catchUp();
}

void RemoteControlConnection::written()
{
    if (m_following)
        catchUp();
    else
        readRequests();
}

// Once a follower that missed lines has taken half of what waited for it, it learns how many.
void RemoteControlConnection::catchUp()
{
    if (m_missed > 0 && m_socket->bytesToWrite() <= FollowerBacklog / 2) {
        m_socket->write("MISSED " + QByteArray::number(m_missed) + '\n');
        m_missed = 0;
    }
}

#include "moc_remote_control_connection.cpp"
