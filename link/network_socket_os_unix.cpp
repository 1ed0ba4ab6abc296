/*
 * Implements the socket functions with POSIX calls. connectTo resolves the host and then tries
 * each address with a non-blocking connect that poll and SO_ERROR complete. A literal address is
 * resolved directly; a name is looked up on a detached thread that the deadline bounds.
 * watchConnection sets keepalive and a user timeout, so that both an idle connection and one with
 * unacknowledged data end within LossDetectionSeconds. receive and send never block on their own:
 * every wait is a poll bounded by pollTimeout, and calls interrupted by a signal (EINTR) are
 * retried.
 */
#include "link/network_socket_os.h"

#include "link/com_port_error.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Keepalive probes after 4 s of silence, every 2 s, 3 unanswered ones end the connection:
// 4 + 3 * 2 = LossDetectionSeconds.
constexpr int keepAliveIdleSeconds = 4;
constexpr int keepAliveIntervalSeconds = 2;
constexpr int keepAliveProbes = 3;
static_assert(keepAliveIdleSeconds + keepAliveProbes * keepAliveIntervalSeconds
              == NetworkSocketOs::LossDetectionSeconds);

// Lets unique_ptr release a getaddrinfo result with freeaddrinfo, which frees the whole linked
// chain of addresses.
struct AddressListDeleter {
    void operator()(addrinfo *list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// Milliseconds left before the deadline, cut to poll's int range: an expired deadline gives 0, so
// poll only checks and returns at once.
int pollTimeout(QDeadlineTimer deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

// Maps a getaddrinfo status to the errno-style number EComPort carries. No address gives ENOENT, a
// temporary failure gives EAGAIN and no memory gives ENOMEM; EAI_SYSTEM keeps the errno the lookup
// saw, and any other status becomes EINVAL.
EComPort lookupFailure(int status, int errnoOfLookup)
{
    int osError = EINVAL;
    switch (status) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_FAIL:
        osError = ENOENT;
        break;
    case EAI_AGAIN:
        osError = EAGAIN;
        break;
    case EAI_MEMORY:
        osError = ENOMEM;
        break;
    case EAI_SYSTEM:
        osError = errnoOfLookup;
        break;
    default:
        break;
    }
    EComPort failure(ComPortStep::Open, osError);
    failure.setSystemReason(QString::fromLocal8Bit(::gai_strerror(status)));
    return failure;
}

// A name lookup that may outlast the port's patience (a name server that does not answer keeps
// the resolver for many seconds): it runs on a thread of its own, which is left to finish alone
// when the deadline passes first.
struct Lookup {
    std::mutex mutex;
    std::condition_variable finished;
    // Set under mutex together with the result; the waiter's predicate reads it, so a spurious
    // wake-up waits on.
    bool done = false;
    int status = 0;
    int errnoOfLookup = 0;
    // Holds the list only when status is 0. If nobody waits any more, it is freed with the Lookup
    // when the thread drops its copy.
    AddressList addresses;
};

AddressList lookUp(const QString &host, quint16 port, QDeadlineTimer deadline)
{
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST accepts only a literal IPv4 or IPv6 address and never asks a name server, so
    // this call returns at once; a name fails here and goes to the thread.
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo *found = nullptr;
    // An address needs no resolver.
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &found) == 0)
        return AddressList(found);

    // Now a real name lookup is allowed; the service stays numeric because it is the port number
    // written as digits.
    hints.ai_flags = AI_NUMERICSERV;
    // Shared between this function and the thread, so a thread that outlives a timed-out wait
    // still writes into live memory.
    auto lookup = std::make_shared<Lookup>();
    try {
        // The lambda copies name, service and hints, so the detached thread reads nothing from
        // this stack frame.
        std::thread([lookup, name, service, hints] {
            addrinfo *result = nullptr;
            const int status = ::getaddrinfo(name.constData(), service.constData(), &hints, &result);
            // Taken right after getaddrinfo, while errno is still the lookup's own; lookupFailure
            // uses it only for EAI_SYSTEM.
            const int errnoOfLookup = errno;
            const std::lock_guard lock(lookup->mutex);
            lookup->status = status;
            lookup->errnoOfLookup = errnoOfLookup;
            lookup->addresses.reset(status == 0 ? result : nullptr);
            lookup->done = true;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        // A thread that cannot be started is reported as a temporary failure.
        throw EComPort(ComPortStep::Open, EAGAIN);
    }
    std::unique_lock lock(lookup->mutex);
    // If the deadline passes before done is set, the lookup is abandoned and the thread finishes
    // alone.
    if (!lookup->finished.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()),
                                   [&] { return lookup->done; }))
        throw EComPort(ComPortStep::Open, ETIMEDOUT);
    if (lookup->status != 0)
        throw lookupFailure(lookup->status, lookup->errnoOfLookup);
    return std::move(lookup->addresses);
}

// Connects socket to address before the deadline; 0, or the error number of the failure.
int connectSocket(int socket, const addrinfo &address, QDeadlineTimer deadline)
{
    // A non-blocking connect usually fails with EINPROGRESS; 0 means it connected at once.
    if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    // The connection is made when the socket becomes writable; SO_ERROR then tells how.
    pollfd connecting = {socket, POLLOUT, 0};
    for (;;) {
        // An interrupted poll is retried with the time then left; 0 ready descriptors means the
        // deadline passed.
        const int ready = ::poll(&connecting, 1, pollTimeout(deadline));
        if (ready > 0)
            break;
        if (ready == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
    int outcome = 0;
    socklen_t size = sizeof outcome;
    // SO_ERROR holds the connect's outcome, for example ECONNREFUSED when nothing listens.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &outcome, &size) == -1)
        return errno;
    return outcome;
}

void setOption(int socket, int level, int option, int value)
{
    if (::setsockopt(socket, level, option, &value, sizeof value) == -1)
        throw EComPort(ComPortStep::Open, errno);
}

} // namespace

int NetworkSocketOs::connectTo(const QString &host, quint16 port, QDeadlineTimer deadline)
{
    const AddressList addresses = lookUp(host, port, deadline);
    // Reported only when the list is empty; otherwise each failed address overwrites it, so the
    // last failure tried is what the caller sees.
    int osError = EHOSTUNREACH;
    for (const addrinfo *address = addresses.get(); address; address = address->ai_next) {
        // Checked before each address, so no socket is made once the time is gone.
        if (deadline.hasExpired()) {
            osError = ETIMEDOUT;
            break;
        }
        // Non-blocking, so that the deadline can bound connect; the descriptor closes on exec.
        const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    address->ai_protocol);
        // An address family this system cannot open is skipped in favour of the next address.
        if (socket == -1) {
            osError = errno;
            continue;
        }
        osError = connectSocket(socket, *address, deadline);
        if (osError == 0)
            return socket;
        ::close(socket);
    }
    throw EComPort(ComPortStep::Open, osError);
}

void NetworkSocketOs::watchConnection(int socket)
{
    // The keepalive timings below take effect only with SO_KEEPALIVE on.
    setOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, keepAliveIdleSeconds);
    setOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, keepAliveIntervalSeconds);
    setOption(socket, IPPROTO_TCP, TCP_KEEPCNT, keepAliveProbes);
    // Keepalive stays silent while sent bytes wait for their acknowledgement; this covers that.
    setOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, LossDetectionSeconds * 1000);
    // Disables Nagle's algorithm, so a small frame does not wait for the previous one's
    // acknowledgement.
    setOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool NetworkSocketOs::waitReadable(int socket, QDeadlineTimer deadline)
{
    pollfd connection = {socket, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&connection, 1, pollTimeout(deadline));
        // poll also reports a hangup or an error as ready, which lets receive report the loss.
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            throw EComPort(ComPortStep::Read, errno);
    }
}

NetworkSocketOs::Received NetworkSocketOs::receive(int socket, char *into, qsizetype space)
{
    for (;;) {
        const ssize_t count = ::recv(socket, into, size_t(space), MSG_DONTWAIT);
        if (count > 0)
            return {count, 0};
        // recv returning 0 on a stream means the peer closed its side.
        if (count == 0)
            return {0, ECONNRESET};
        if (errno == EINTR)
            continue;
        // Nothing queued at present: neither bytes nor a loss, so the caller waits again.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {0, 0};
        return {0, errno};
    }
}

qint64 NetworkSocketOs::send(int socket, QByteArrayView bytes, QDeadlineTimer deadline)
{
    qint64 sent = 0;
    // send may take part of the bytes; sent is the offset of the first byte not yet taken.
    while (sent < bytes.size()) {
        const ssize_t count = ::send(socket, bytes.data() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            sent += count;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw EComPort(ComPortStep::Write, errno);
        // The socket's buffer is full: wait for room, as long as the deadline allows.
        pollfd connection = {socket, POLLOUT, 0};
        const int ready = ::poll(&connection, 1, pollTimeout(deadline));
        // No room before the deadline: the partial count returns, for example 100 when 100 of 300
        // bytes went.
        if (ready == 0)
            break;
        if (ready < 0 && errno != EINTR)
            throw EComPort(ComPortStep::Write, errno);
    }
    return sent;
}

void NetworkSocketOs::finishConnection(int socket, QDeadlineTimer deadline)
{
    // Sends the FIN; if that fails there is no orderly end to wait for.
    if (::shutdown(socket, SHUT_WR) == -1)
        return;
    char dropped[4096];
    // Drops incoming bytes until the peer's FIN, a hard error or the deadline; EAGAIN loops back
    // to wait.
    while (waitReadable(socket, deadline)) {
        const ssize_t count = ::recv(socket, dropped, sizeof dropped, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return;
    }
}

void NetworkSocketOs::closeSocket(int socket)
{
    ::close(socket);
}
