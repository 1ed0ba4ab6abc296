/*
 * Creates a listening socket at a path, replacing a stale socket file left there, and records the
 * device and inode of the file it bound. Those recorded values let close remove only that same
 * file. A read notifier on the listening descriptor runs acceptConnections, which drains the queue
 * with accept4 and emits each new descriptor. updateNotifier derives the notifier's state from
 * m_acceptingWanted and m_outOfDescriptors, and a single-shot retry timer clears the latter
 * through descriptorFreed.
 */
#include "control/local_socket_listener.h"

#include "control/local_socket_os.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using LocalSocketOs::systemError;

LocalSocketListener::LocalSocketListener(QObject *parent)
    : QObject(parent)
{
    // Single-shot: each time descriptors run out, the timer starts one wait.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, &LocalSocketListener::descriptorFreed);
}

LocalSocketListener::~LocalSocketListener()
{
    close();
}

std::optional<ControlFailure> LocalSocketListener::listen(const QString &path)
{
    if (isListening())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address is zeroed, so a shorter name keeps a terminating zero; a name that fills
    // sun_path would leave none.
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return ControlFailure(u"cannot listen at %1: %2"_s.arg(path, systemError(ENAMETOOLONG)));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    // A socket left behind leads nowhere; anything else in its place is not ours to remove.
    struct stat status = {};
    // lstat does not follow a link, and only a socket is removed.
    if (::lstat(name.constData(), &status) == 0 && S_ISSOCK(status.st_mode))
        ::unlink(name.constData());

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor == -1)
        return ControlFailure(u"cannot listen at %1: %2"_s.arg(path, systemError(errno)));
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(descriptor);
        return ControlFailure(u"cannot listen at %1: %2"_s.arg(path, systemError(error)));
    }
    // The lstat after bind records the identity of the file just made; any failure here removes
    // that file.
    if (::listen(descriptor, SOMAXCONN) != 0 || ::lstat(name.constData(), &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(name.constData());
        return ControlFailure(u"cannot listen at %1: %2"_s.arg(path, systemError(error)));
    }
    m_descriptor = descriptor;
    m_path = path;
    m_fileDevice = quint64(status.st_dev);
    m_fileInode = quint64(status.st_ino);
    m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalSocketListener::acceptConnections);
    updateNotifier();
    return std::nullopt;
}

void LocalSocketListener::close()
{
    if (!isListening())
        return;
    // The notifier is deleted before the descriptor is closed, so it never watches a closed
    // descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    m_retryTimer.stop();
    ::close(m_descriptor);
    m_descriptor = -1;
    // Another copy may have put its own socket there since (after removing this one), or anything
    // else may lie there now: only the file made here goes.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat status = {};
    // The file is removed only if it is still a socket with the recorded device and inode.
    if (::lstat(name.constData(), &status) == 0 && S_ISSOCK(status.st_mode)
        && quint64(status.st_dev) == m_fileDevice && quint64(status.st_ino) == m_fileInode)
        ::unlink(name.constData());
    m_path.clear();
}

void LocalSocketListener::descriptorFreed()
{
    // Clearing the flag and stopping the timer means a later exhaustion waits a full interval
    // again.
    m_outOfDescriptors = false;
    m_retryTimer.stop();
    updateNotifier();
}

void LocalSocketListener::setAccepting(bool wanted)
{
    m_acceptingWanted = wanted;
    updateNotifier();
}

bool LocalSocketListener::isAccepting() const
{
    // False when not listening, since there is then no notifier.
    return m_notifier && m_notifier->isEnabled();
}

void LocalSocketListener::updateNotifier()
{
    if (m_notifier)
        m_notifier->setEnabled(m_acceptingWanted && !m_outOfDescriptors);
}

void LocalSocketListener::acceptConnections()
{
    for (;;) {
        const int connection = ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection != -1) {
            Q_EMIT connectionAccepted(connection);
            // Receivers may call close or setAccepting(false) inside the signal; checking after
            // each emission means no further connection is taken.
            if (!isAccepting())
                return;  // closed or paused by a receiver
            continue;
        }
        const int error = errno;
        // ECONNABORTED: the connection went away while queued, so the loop takes the next one.
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
            // Asked again at once, the system would say the same: the connections wait in its
            // queue until a descriptor is free.
            m_outOfDescriptors = true;
            updateNotifier();
            // The notifier goes off so a readable socket that cannot be accepted does not spin the
            // loop; the timer retries in case descriptorFreed never comes.
            m_retryTimer.start();
        }
        // EAGAIN: none left to take.
        return;
    }
}

#include "moc_local_socket_listener.cpp"
