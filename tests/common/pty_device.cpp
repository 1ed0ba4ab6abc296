/*
 * Implements the test's end of a pseudo-terminal with POSIX calls. The constructor opens the pair
 * and makes the master raw, non-blocking and close-on-exec. send and receive loop over
 * non-blocking writes and reads, with poll waiting a bounded time for room or data. The slave
 * descriptor stays open until destruction, so slaveInputPending and waitForSlaveInput can look at
 * what the program has not read yet, while hangUp closes only the master. openDescriptorsOn counts
 * this process's descriptors on a device by following the links in /proc/self/fd.
 */
#include "pty_device.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

PtyDevice::PtyDevice()
{
    // Zeroed, so the path openpty writes here always ends in a terminator.
    char name[128] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        // Both ends at -1 make isValid false and leave the destructor nothing to close.
        m_master = m_slave = -1;
        return;
    }
    const auto setUp = [this] {
        termios raw = {};
        if (::tcgetattr(m_master, &raw) != 0)
            return false;
        ::cfmakeraw(&raw);
        const int flags = ::fcntl(m_master, F_GETFL);
        // Any step that fails makes setUp false, and && stops at the first one; a failed F_GETFL
        // is caught before its value is used.
        return ::tcsetattr(m_master, TCSANOW, &raw) == 0 && flags != -1
            && ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) == 0
            && ::fcntl(m_master, F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(m_slave, F_SETFD, FD_CLOEXEC) == 0;
    };
    if (!setUp()) {
        // A device that does not pass bytes unaltered, or would block the test, is no device.
        ::close(m_master);
        ::close(m_slave);
        m_master = m_slave = -1;
        return;
    }
    m_portPath = QString::fromLocal8Bit(name);
}

PtyDevice::~PtyDevice()
{
    hangUp();
    if (m_slave >= 0)
        ::close(m_slave);
}

bool PtyDevice::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready = {m_master, POLLOUT, 0};
            // A pty that stays full for 10 seconds, or a failing poll, ends the send with false.
            if (::poll(&ready, 1, 10000) <= 0)
                return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

QByteArray PtyDevice::receive(qsizetype count, std::chrono::milliseconds timeout)
{
    QByteArray received;
    const QDeadlineTimer deadline(timeout);
    while (received.size() < count) {
        char buffer[4096];
        // Asks only for what is still missing, so the result never exceeds count; with a count of
        // 0 the loop never runs and an empty array is returned.
        const ssize_t n = ::read(m_master, buffer, size_t(std::min<qsizetype>(sizeof buffer, count - received.size())));
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        pollfd ready = {m_master, POLLIN, 0};
        // A timeout or a signal just returns to the read, which checks for data before the
        // deadline is checked again.
        if (::poll(&ready, 1, int(left)) < 0 && errno != EINTR)
            break;
    }
    return received;
}

QByteArray PtyDevice::receiveAvailable()
{
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // The master is non-blocking, so an empty pty ends the loop at once instead of waiting.
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    return received;
}

int PtyDevice::slaveInputPending() const
{
    // The value stays -1 when the ioctl fails, as it does once there is no slave descriptor.
    int count = -1;
    ::ioctl(m_slave, FIONREAD, &count);
    return count;
}

bool PtyDevice::waitForSlaveInput(std::chrono::milliseconds timeout) const
{
    pollfd ready = {m_slave, POLLIN, 0};
    // True when poll reports any event on the slave; a timeout or an error gives false.
    return ::poll(&ready, 1, int(timeout.count())) > 0;
}

void PtyDevice::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    // Reset to -1, so a second hangUp, or the destructor's, closes nothing.
    m_master = -1;
}

int openDescriptorsOn(const QString &path)
{
    // Resolved, so the path compares equal to the resolved targets of the descriptor links.
    const QString device = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir descriptors(u"/proc/self/fd"_s);
    // System brings in links whose targets are devices, sockets or pipes, not only ordinary files.
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (descriptor.symLinkTarget() == device)
            ++count;
    }
    return count;
}
