/*
 * Cuts a client's input into request lines and paces them. takeRequests hands on one line and sets
 * m_answerPending; answer() clears it and queues another takeRequests, so lines go out one at a
 * time and in order. The line timer runs only while a partial line waits and the connection is
 * reading. A timeout, an overlong line or an unended last line goes through refuseAndClose, which
 * writes a failure and closes once written. After follow(), input is dropped and written bytes
 * raise outputTaken instead of resuming requests.
 */
#include "control/remote_control_connection.h"

#include "control/lircd_reply.h"
#include "control/local_socket_connection.h"

using namespace Qt::StringLiterals;

namespace {

QString tooLongFailure()
{
    return u"A request is one line of at most %1 bytes"_s.arg(RemoteControlConnection::MaxLineLength);
}

} // namespace

RemoteControlConnection::RemoteControlConnection(LocalSocketConnection *socket, int delayMs,
                                                 std::chrono::milliseconds maxLineWait, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_delayMs(delayMs)
{
    // The socket becomes this object's child, so it is deleted along with the connection, which
    // deletes itself later once closed.
    m_socket->setParent(this);
    m_lineTimer.setSingleShot(true);
    m_lineTimer.setInterval(maxLineWait);
    connect(&m_lineTimer, &QTimer::timeout, this, [this] {
        // The failure shows back whatever part of the line has arrived; an interval of 10000 ms
        // reads as 10 s.
        refuseAndClose(m_socket->input(),
                       u"A request line must end within %1 s of its start"_s
                           .arg(double(m_lineTimer.interval()) / 1000));
    });
    connect(m_socket, &LocalSocketConnection::inputArrived, this, &RemoteControlConnection::takeRequests);
    // Before following, a shrinking answer backlog may let reading resume, so requests are taken
    // again.
    connect(m_socket, &LocalSocketConnection::bytesWritten, this, [this] {
        if (m_following)
            Q_EMIT outputTaken();
        else
            takeRequests();
    });
    connect(m_socket, &LocalSocketConnection::closed, this, [this] {
        m_lineTimer.stop();
        Q_EMIT closed();
        deleteLater();
    });
    // Input that came before the connection was made is taken at once.
    takeRequests();
}

void RemoteControlConnection::answer(const QByteArray &reply)
{
    Q_ASSERT(m_answerPending);
    m_answerPending = false;
    m_socket->write(reply);
    // Not from here: the answer may be given while the request is still being handed on.
    QMetaObject::invokeMethod(this, &RemoteControlConnection::takeRequests, Qt::QueuedConnection);
}

void RemoteControlConnection::takeRequests()
{
    if (m_socket->isOver())
        return;
    if (m_following) {
        m_socket->takeInput(m_socket->input().size());
        m_socket->setReading(true);
        return;
    }
    bool lineEnded = false;
    // An answer given during requestReceived clears m_answerPending at once, so the loop goes on
    // to the next line; otherwise it stops after one.
    while (!m_answerPending && m_socket->bytesToWrite() < AnswerBacklog) {
        const QByteArray &input = m_socket->input();
        const qsizetype lineEnd = input.indexOf('\n');
        if (lineEnd < 0) {
            // A line without its end yet; the last byte may be the CR of a CR LF.
            const bool mayEndYet = input.size() <= MaxLineLength
                                   || (input.size() == MaxLineLength + 1 && input.endsWith('\r'));
            if (!mayEndYet) {
                refuseAndClose(QByteArrayView(input).first(MaxLineLength), tooLongFailure());
                return;
            }
            if (m_socket->atEnd()) {
                if (!input.isEmpty()) {
                    refuseAndClose(input, u"A request ends with a line end"_s);
                    return;
                }
                // End of file after whole lines only: the connection closes once all answers are
                // written.
                m_lineTimer.stop();
                m_socket->closeWhenWritten();
                return;
            }
            break;
        }
        QByteArrayView line = QByteArrayView(input).first(lineEnd);
        // A CR before the LF is the line end a network client writes, no part of the request.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > MaxLineLength) {
            refuseAndClose(line.first(MaxLineLength), tooLongFailure());
            return;
        }
        const QByteArray request = line.toByteArray();
        // lineEnd + 1 takes the LF as well.
        m_socket->takeInput(lineEnd + 1);
        lineEnded = true;
        m_answerPending = true;
        Q_EMIT requestReceived(request);
        // The handler may have closed the connection.
        if (m_socket->isOver())
            return;
    }
    const bool reading = !m_answerPending && m_socket->bytesToWrite() < AnswerBacklog;
    m_socket->setReading(reading);
    // Only a line the connection waits for counts its time: one still in the system while an
    // answer is pending is no client's delay.
    if (!reading || m_socket->input().isEmpty())
        m_lineTimer.stop();
    else if (lineEnded || !m_lineTimer.isActive())
        m_lineTimer.start();
}

void RemoteControlConnection::refuseAndClose(QByteArrayView request, const QString &failure)
{
    m_lineTimer.stop();
    m_socket->write(LircdReply::failure(request, failure));
    m_socket->closeWhenWritten();
}

void RemoteControlConnection::follow()
{
    m_following = true;
    m_lineTimer.stop();
    QMetaObject::invokeMethod(this, &RemoteControlConnection::takeRequests, Qt::QueuedConnection);
}

bool RemoteControlConnection::writeStream(const QByteArray &records, qsizetype from, qsizetype size)
{
    return m_socket->writeShared(records, from, size);
}

qsizetype RemoteControlConnection::bytesToWrite() const
{
    return m_socket->bytesToWrite();
}

void RemoteControlConnection::flush()
{
    m_socket->flush();
}

void RemoteControlConnection::end(QByteArrayView lastBytes)
{
    m_lineTimer.stop();
    m_socket->closeWhenWritten(lastBytes);
}

bool RemoteControlConnection::isGone()
{
    // isOver may lag behind a client that left; checkPeerLeft asks the system.
    return m_socket->isOver() || m_socket->checkPeerLeft();
}

#include "moc_remote_control_connection.cpp"
