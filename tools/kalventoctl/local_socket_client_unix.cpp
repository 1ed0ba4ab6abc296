/*
 * Wraps one Unix-domain stream socket descriptor for the control client: connectTo opens it with a
 * send timeout that also bounds the connect, send pushes bytes until all are taken, and receive
 * drains what has already arrived without blocking. The two waitReadable overloads use poll so
 * that callers can block until receive has something, either for one connection with an optional
 * second descriptor or for many connections at once. Every system failure becomes a CtlFailure
 * carrying errno. The descriptor stays -1 until a connect succeeds, and the destructor checks for
 * that before closing.
 */
#include "tools/kalventoctl/local_socket_client.h"

#include "control/local_socket_os.h"
#include "tools/kalventoctl/ctl_failure.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <vector>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

using LocalSocketOs::systemError;

LocalSocketClient::~LocalSocketClient()
{
    // Still -1 when connectTo was never called or failed, since the descriptor is only stored
    // after a successful connect.
    if (m_descriptor != -1)
        ::close(m_descriptor);
}

void LocalSocketClient::connectTo(const QString &path, std::chrono::milliseconds limit)
{
    // Each object connects at most once; an open descriptor here would be overwritten.
    Q_ASSERT(m_descriptor == -1);
    m_path = path;
    m_limit = limit;
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating NUL, so the name must be at least one byte
    // shorter than sun_path; a name that fills it is refused as too long before any socket is
    // made.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        throw CtlFailure(CtlFailure::Reason::Connect, path, systemError(ENAMETOOLONG), ENAMETOOLONG);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor == -1) {
        const int error = errno;
        throw CtlFailure(CtlFailure::Reason::Connect, path, systemError(error), error);
    }
    // The send timeout bounds a connect that waits for room in the program's queue of waiting
    // connections (full while it is stopped), and every send.
    const timeval timeout{time_t(limit.count() / 1000), suseconds_t(limit.count() % 1000 * 1000)};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // With a limit of 2500 ms the timeout set above is 2 s plus 500000 µs; a zero limit gives a
    // zero timeval, which sockets take as no timeout at all.
    int result;
    do {
        result = ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // Closed here because nothing owns the socket yet; errno is saved first, since close can
    // change it.
    if (result != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == ENOENT)
            throw CtlFailure(CtlFailure::Reason::NotRunning, path, {}, error);
        if (error == ECONNREFUSED)
            throw CtlFailure(CtlFailure::Reason::LeftBehind, path, {}, error);
        // EAGAIN here is the send timeout running out while the listener's queue stays full; the
        // message reports the limit that was just set.
        if (error == EAGAIN)
            throw CtlFailure(CtlFailure::Reason::NotAnswering, path, CtlFailure::seconds(limit), error);
        throw CtlFailure(CtlFailure::Reason::Connect, path, systemError(error), error);
    }
    m_descriptor = descriptor;
}

void LocalSocketClient::send(QByteArrayView bytes)
{
    // Loops because send may take only part of the bytes; an empty view sends nothing and returns
    // at once.
    while (!bytes.isEmpty()) {
        // MSG_NOSIGNAL: a program that has gone away is a failure to report, not SIGPIPE.
        const ssize_t sent = ::send(m_descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            // Interrupted before anything was taken, so the same bytes are tried again.
            if (error == EINTR)
                continue;
            if (error == EAGAIN)
                throw CtlFailure(CtlFailure::Reason::NotAnswering, m_path, CtlFailure::seconds(m_limit), error);
            throw CtlFailure(CtlFailure::Reason::Send, m_path, systemError(error), error);
        }
        // Drops the part just taken: sending 100000 bytes of which 65536 go out leaves 34464 for
        // the next pass.
        bytes = bytes.sliced(sent);
    }
}

bool LocalSocketClient::receive(QByteArray &received)
{
    // One successful recv per call, so a reply larger than the buffer needs several calls.
    char buffer[65536];
    for (;;) {
        // MSG_DONTWAIT makes only this call non-blocking, which leaves the socket blocking for
        // send and connect.
        const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) {
            received.append(buffer, count);
            return true;
        }
        // A zero-byte read is the other end's orderly close.
        if (count == 0)
            return false;
        const int error = errno;
        // A program that ends with something of ours unread resets the connection: it has
        // closed it all the same.
        if (error == ECONNRESET)
            return false;
        // Nothing is waiting yet but the connection is still open, so the result is true and
        // received is unchanged.
        if (error == EAGAIN)
            return true;
        if (error != EINTR)
            throw CtlFailure(CtlFailure::Reason::Receive, m_path, systemError(error), error);
    }
}

LocalSocketClient::Readiness LocalSocketClient::waitReadable(std::chrono::steady_clock::time_point deadline,
                                                             int other)
{
    using namespace std::chrono;
    for (;;) {
        // Rounded up to whole milliseconds so that poll never wakes before the deadline: 0.3 ms
        // left becomes a 1 ms wait instead of a busy loop of zero timeouts.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return Readiness::DeadlinePassed;
        pollfd readable[2] = {{m_descriptor, POLLIN, 0}, {other, POLLIN, 0}};
        const int ready = ::poll(readable, other == -1 ? 1 : 2,
                                 int(std::min<milliseconds::rep>(left.count(), INT_MAX)));
        // A timeout (0) loops back to the deadline check, which then returns DeadlinePassed.
        // revents also counts hang-up and error, so a closed peer reads as Readable, and when both
        // descriptors are ready the connection wins.
        if (ready > 0)
            return readable[0].revents ? Readiness::Readable : Readiness::OtherReadable;
        if (ready < 0) {
            const int error = errno;
            if (error != EINTR)
                throw CtlFailure(CtlFailure::Reason::Receive, m_path, systemError(error), error);
        }
    }
}

QList<int> LocalSocketClient::waitReadable(const QList<int> &descriptors, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    std::vector<pollfd> watched;
    for (const int descriptor : descriptors)
        watched.push_back({descriptor, POLLIN, 0});
    for (;;) {
        // Clamped at zero so that a deadline that has passed still gets one non-blocking poll,
        // which returns the descriptors already ready or an empty list.
        const auto left = std::max(milliseconds(0), ceil<milliseconds>(deadline - steady_clock::now()));
        const int ready = ::poll(watched.data(), nfds_t(watched.size()),
                                 int(std::min<milliseconds::rep>(left.count(), INT_MAX)));
        // A timeout ends the wait just as readiness does; entries with any revents, hang-up
        // included, are returned in the order given.
        if (ready >= 0) {
            QList<int> readable;
            for (const pollfd &entry : watched) {
                if (entry.revents)
                    readable.append(entry.fd);
            }
            return readable;
        }
        const int error = errno;
        if (error != EINTR)
            throw CtlFailure(CtlFailure::Reason::Receive, QString(), systemError(error), error);
    }
}
