/*
 * Sends the state as one datagram to the socket named by NOTIFY_SOCKET and does nothing when that
 * variable is unset or empty. An address it cannot use, and a socket or send that fails, are
 * logged with the address and the error.
 */
#include "app/service_manager.h"

#include "app/app_logging.h"

#include <QByteArray>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void report(const QByteArray &address, int error)
{
    qCWarning(lcApp, "Cannot tell the service manager at %s how the program stands: %s", address.constData(),
              std::strerror(error));
}

} // namespace

void ServiceManager::notify(QByteArrayView state)
{
    const QByteArray address = qgetenv("NOTIFY_SOCKET");
    if (address.isEmpty())
        return;
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    // A path, or "@name" for a name in the abstract namespace, which begins with a zero byte.
    if ((address.front() != '/' && address.front() != '@') || size_t(address.size()) >= sizeof peer.sun_path) {
        report(address, EAFNOSUPPORT);
        return;
    }
    std::memcpy(peer.sun_path, address.constData(), size_t(address.size()));
    // The '@' is replaced by the zero byte that marks an abstract name; the bytes after it are the
    // name itself.
    if (address.front() == '@')
        peer.sun_path[0] = '\0';
    // An abstract name is exactly its bytes: no terminating zero counts.
    const auto peerLength = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size())
                                      + (address.front() == '/' ? 1 : 0));

    const int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        report(address, errno);
        return;
    }
    const ssize_t sent = ::sendto(descriptor, state.data(), size_t(state.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&peer), peerLength);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(descriptor);
    if (sent < 0)
        report(address, error);
}
