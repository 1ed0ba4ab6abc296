#include "tools/kalventoctl/local_socket_client.h"

#include "control/local_socket_os.h"
#include "tools/kalventoctl/ctl_failure.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using LocalSocketOs::systemError;

LocalSocketClient::~LocalSocketClient()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);
}

void LocalSocketClient::connectTo(const QString &path)
{
    Q_ASSERT(m_descriptor == -1);
    m_path = path;
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        throw CtlFailure(CtlFailure::Reason::Connect, path, systemError(ENAMETOOLONG), ENAMETOOLONG);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor == -1) {
        const int error = errno;
        throw CtlFailure(CtlFailure::Reason::Connect, path, systemError(error), error);
    }
    if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(descriptor);
        // No socket at all, or one whose program has ended: either way nobody is there.
        if (error == ENOENT || error == ECONNREFUSED)
            throw CtlFailure(CtlFailure::Reason::NotRunning, path, {}, error);
        throw CtlFailure(CtlFailure::Reason::Connect, path, systemError(error), error);
    }
    m_descriptor = descriptor;
}

void LocalSocketClient::send(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // MSG_NOSIGNAL: a program that has gone away is a failure to report, not SIGPIPE.
        const ssize_t sent = ::send(m_descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            throw CtlFailure(CtlFailure::Reason::Send, m_path, systemError(error), error);
        }
        bytes = bytes.sliced(sent);
    }
}

bool LocalSocketClient::receive(QByteArray &received)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_descriptor, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, count);
            return true;
        }
        if (count == 0)
            return false;
        const int error = errno;
        // A program that ends with something of ours unread resets the connection: it has
        // closed it all the same.
        if (error == ECONNRESET)
            return false;
        if (error != EINTR)
            throw CtlFailure(CtlFailure::Reason::Receive, m_path, systemError(error), error);
    }
}

bool LocalSocketClient::waitReadable(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;) {
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd readable = {m_descriptor, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(std::min<milliseconds::rep>(left.count(), INT_MAX)));
        if (ready > 0)
            return true;
        if (ready < 0) {
            const int error = errno;
            if (error != EINTR)
                throw CtlFailure(CtlFailure::Reason::Receive, m_path, systemError(error), error);
        }
    }
}
