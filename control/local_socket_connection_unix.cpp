/*
 * Wraps a connected, non-blocking local stream socket descriptor in Qt's event loop. Input is
 * buffered up to m_inputBound and output is queued up to m_outputBound. Read and write notifiers
 * drive readInput and writeOutput, and updateNotifiers recomputes which notifiers are on after
 * each change of state. Output is a queue of parts: either copies the connection owns or slices of
 * a caller's QByteArray. These are sent in batches with sendmsg and trimmed from the front by
 * dropWritten. finish ends the connection once, whether the peer left or the last bytes were
 * written, and the closed and bytesWritten signals are both delivered queued.
 */
#include "control/local_socket_connection.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Whether the peer has closed its end both ways, or the connection broke.
bool hasHungUp(int descriptor)
{
    // An events mask of 0 still reports POLLHUP, POLLERR and POLLNVAL, which poll always returns,
    // and the timeout of 0 makes this a check that never blocks.
    pollfd watched = {descriptor, 0, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

LocalSocketConnection::LocalSocketConnection(qintptr descriptor, qsizetype inputBound,
                                             qsizetype outputBound, QObject *parent)
    : QObject(parent)
    , m_descriptor(int(descriptor))
    , m_inputBound(inputBound)
    , m_outputBound(outputBound)
    , m_readNotifier(new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this))
    , m_writeNotifier(new QSocketNotifier(m_descriptor, QSocketNotifier::Write, this))
{
    connect(m_readNotifier, &QSocketNotifier::activated, this, &LocalSocketConnection::readInput);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &LocalSocketConnection::writeOutput);
    // The write notifier starts off because nothing is queued yet; the read notifier is turned on
    // only if mayRead allows it.
    updateNotifiers();
}

LocalSocketConnection::~LocalSocketConnection()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);
}

bool LocalSocketConnection::isPeerSameUser() const
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    // The size check makes sure the whole ucred was filled; the peer's uid is compared with this
    // process's real uid.
    return m_descriptor != -1 && ::getsockopt(m_descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && size == sizeof peer && peer.uid == ::getuid();
}

void LocalSocketConnection::takeInput(qsizetype size)
{
    // The caller has consumed size bytes from the front; removing them frees room under
    // m_inputBound, so updateNotifiers may turn reading back on.
    m_input.remove(0, size);
    updateNotifiers();
}

void LocalSocketConnection::setReading(bool wanted)
{
    m_readingWanted = wanted;
    updateNotifiers();
}

bool LocalSocketConnection::write(QByteArrayView bytes)
{
    // A write that would pass the bound is refused whole, and nothing is queued. For example, with
    // a bound of 1000 and 900 bytes queued, a 200-byte write returns false.
    if (isOver() || m_closeWhenWritten || m_outputSize + bytes.size() > m_outputBound)
        return false;
    queueCopy(bytes);
    // Tries to send at once; whatever the socket does not take stays queued for the write
    // notifier.
    writeOutput();
    return true;
}

bool LocalSocketConnection::writeShared(const QByteArray &bytes, qsizetype from, qsizetype size)
{
    if (isOver() || m_closeWhenWritten || m_outputSize + size > m_outputBound)
        return false;
    if (size > 0) {
        // Holds the caller's QByteArray with own set to false, so queueCopy never appends to it;
        // empty slices are not queued.
        m_output.push_back({bytes, from, from + size, false});
        m_outputSize += size;
    }
    writeOutput();
    return true;
}

void LocalSocketConnection::queueCopy(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // Answers come in small pieces: they join the last copy made, while none of it is written.
    if (m_output.empty() || !m_output.back().own || m_output.back().from > 0)
        m_output.push_back({{}, 0, 0, true});
    OutputPart &last = m_output.back();
    last.bytes += bytes;
    // to marks the end of the owned buffer, which grows with each appended copy.
    last.to = last.bytes.size();
    m_outputSize += bytes.size();
}

void LocalSocketConnection::flush()
{
    if (m_outputSize > 0)
        writeOutput();
}

void LocalSocketConnection::closeWhenWritten(QByteArrayView lastBytes)
{
    if (isOver() || m_closeWhenWritten)
        return;
    queueCopy(lastBytes);
    // From here on write and writeShared refuse, and reading stops.
    m_closeWhenWritten = true;
    m_readingWanted = false;
    // With nothing queued the connection closes at once as not left by the peer; otherwise
    // writeOutput closes it once the queue drains.
    if (m_outputSize == 0)
        finish(false);
    else
        updateNotifiers();
}

void LocalSocketConnection::writeWaiting(const QList<LocalSocketConnection *> &connections,
                                         std::chrono::milliseconds time)
{
    // One deadline covers every pass over all the connections.
    const QDeadlineTimer deadline(time);
    std::vector<pollfd> waiting;
    for (;;) {
        waiting.clear();
        for (LocalSocketConnection *connection : connections) {
            if (connection->m_outputSize == 0)
                continue;
            connection->writeOutput();
            // Connections that writeOutput finished or fully drained drop out of the poll set.
            if (!connection->isOver() && connection->m_outputSize > 0)
                waiting.push_back({connection->m_descriptor, POLLOUT, 0});
        }
        if (waiting.empty() || deadline.hasExpired())
            return;
        // Waits until any waiting socket can take more or the deadline passes; EINTR goes round
        // again, and any other error gives up.
        if (::poll(waiting.data(), nfds_t(waiting.size()), int(deadline.remainingTime())) < 0 && errno != EINTR)
            return;
    }
}

bool LocalSocketConnection::checkPeerLeft()
{
    if (!isOver() && hasHungUp(m_descriptor))
        finish(true);
    // Reports whether the connection ended because the peer left, not merely whether it is over.
    return m_peerLeft;
}

void LocalSocketConnection::readInput()
{
    if (isOver())
        return;
    // updateNotifiers leaves this notifier on, so it is switched off here, only when it fires
    // while nothing may be read.
    if (!mayRead()) {
        m_readNotifier->setEnabled(false);
        return;
    }
    // Reads into the remaining room. For example, with a bound of 4096 and 1000 bytes buffered,
    // room is 3096: the buffer grows to 4096, then shrinks to 1000 plus what recv returned.
    const qsizetype room = m_inputBound - m_input.size();
    const qsizetype size = m_input.size();
    m_input.resize(size + room);
    const ssize_t count = ::recv(m_descriptor, m_input.data() + size, size_t(room), MSG_DONTWAIT);
    // errno is saved before the resize below, which may change it.
    const int error = errno;
    // A negative count (an error) leaves the buffer as it was.
    m_input.resize(size + std::max<qsizetype>(count, 0));
    if (count > 0) {
        updateNotifiers();
        Q_EMIT inputArrived();
        return;
    }
    if (count == 0) {
        // Closed both ways, the peer has left; only its writing side, it waits for answers.
        if (hasHungUp(m_descriptor)) {
            finish(true);
            return;
        }
        // m_atEnd makes mayRead false, so the notifier stops firing on end-of-stream; the signal
        // still goes out so the reader sees the end.
        m_atEnd = true;
        updateNotifiers();
        Q_EMIT inputArrived();
        return;
    }
    // Transient errors leave the notifier on to try again.
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
        finish(true);
}

void LocalSocketConnection::writeOutput()
{
    // Many parts in one call: a follower's records come a few at a time.
    constexpr std::size_t MaxPartsPerCall = 64;
    qsizetype written = 0;
    while (!isOver() && m_outputSize > 0) {
        // Each iovec points into its part from from to to, with at most 64 parts per sendmsg.
        std::array<iovec, MaxPartsPerCall> parts;
        std::size_t count = 0;
        for (auto part = m_output.cbegin(); part != m_output.cend() && count < parts.size(); ++part, ++count) {
            parts[count] = {const_cast<char *>(part->bytes.constData() + part->from),
                            std::size_t(part->to - part->from)};
        }
        msghdr message = {};
        message.msg_iov = parts.data();
        message.msg_iovlen = count;
        // MSG_NOSIGNAL makes writing to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t sent = ::sendmsg(m_descriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            // A partial send only trims the queue; the loop keeps sending until the socket reports
            // EAGAIN.
            dropWritten(sent);
            written += sent;
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            finish(true);  // EPIPE, ECONNRESET: nobody reads any more
            return;
        }
        // The socket's buffer is full; the write notifier, left on by updateNotifiers, resumes the
        // sending.
        break;
    }
    // The last queued bytes have gone, so a requested close happens now, as not left by the peer.
    if (m_closeWhenWritten && m_outputSize == 0) {
        finish(false);
        return;
    }
    updateNotifiers();
    // std::exchange sets the flag and returns its old value, so only one tellBytesWritten is
    // pending at a time.
    if (written > 0 && !std::exchange(m_bytesWrittenPosted, true)) {
        // Not from inside write(): the writer may not expect to be called back.
        QMetaObject::invokeMethod(this, &LocalSocketConnection::tellBytesWritten, Qt::QueuedConnection);
    }
}

void LocalSocketConnection::dropWritten(qsizetype count)
{
    // Parts are consumed from the front. For example, with parts of 10 and 20 bytes and 15 sent,
    // the first part is popped and the second's from advances by 5.
    m_outputSize -= count;
    while (count > 0) {
        OutputPart &first = m_output.front();
        const qsizetype taken = std::min(count, first.to - first.from);
        first.from += taken;
        count -= taken;
        if (first.from == first.to)
            m_output.pop_front();
    }
}

void LocalSocketConnection::tellBytesWritten()
{
    // The flag is cleared before emitting, so writes made by the receivers can post the signal
    // again.
    m_bytesWrittenPosted = false;
    if (!isOver())
        Q_EMIT bytesWritten();
}

bool LocalSocketConnection::mayRead() const
{
    return m_readingWanted && !m_atEnd && m_input.size() < m_inputBound;
}

void LocalSocketConnection::updateNotifiers()
{
    if (isOver())
        return;
    // The read notifier goes off only once it fires while nothing more may be read (readInput):
    // turning it off and on again around every request would cost the event loop a wake-up.
    if (mayRead())
        m_readNotifier->setEnabled(true);
    // The write notifier is on only while output is queued; on a writable socket with nothing to
    // send it would fire without end.
    m_writeNotifier->setEnabled(m_outputSize > 0);
}

void LocalSocketConnection::finish(bool peerLeft)
{
    if (isOver())
        return;
    // checkPeerLeft returns this value afterwards.
    m_peerLeft = peerLeft;
    // This may run inside a notifier's own signal: the notifiers go once that has returned.
    for (QSocketNotifier *notifier : {std::exchange(m_readNotifier, nullptr), std::exchange(m_writeNotifier, nullptr)}) {
        // deleteLater instead of delete, because this may run inside the notifier's own activated
        // signal.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    if (!peerLeft) {
        // What the peer sent and nobody read would make the system reset the connection, and the
        // peer might then lose the last answer before it reads it.
        char discarded[4096];
        // Drains at most 16 reads of 4096 bytes; SHUT_WR then sends end-of-stream after any data
        // already handed to the system.
        for (int i = 0; i < 16 && ::recv(m_descriptor, discarded, sizeof discarded, MSG_DONTWAIT) > 0; ++i) {
        }
        ::shutdown(m_descriptor, SHUT_WR);
    }
    ::close(m_descriptor);
    // -1 marks the connection over, so the destructor does not close the descriptor again.
    m_descriptor = -1;
    m_input.clear();
    m_output.clear();
    m_outputSize = 0;
    // Queued so that receivers run after the current call, such as write or readInput, has
    // returned.
    QMetaObject::invokeMethod(this, &LocalSocketConnection::closed, Qt::QueuedConnection);
}

#include "moc_local_socket_connection.cpp"
