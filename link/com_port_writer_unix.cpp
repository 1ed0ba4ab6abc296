#include "link/com_port_writer.h"

#include "link/com_port_error.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

ComPortWriter::ComPortWriter(qintptr deviceHandle)
    : m_descriptor(::fcntl(int(deviceHandle), F_DUPFD_CLOEXEC, 0))
{
    // The duplicate shares the device's non-blocking mode, which the waits below rely on.
    if (m_descriptor == -1)
        throw EComPort(ComPortStep::Open, errno);
}

ComPortWriter::~ComPortWriter()
{
    ::close(m_descriptor);
}

qint64 ComPortWriter::write(const QByteArray &bytes, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (n >= 0) {
            written += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw EComPort(ComPortStep::Write, errno);
        // The driver is full (or the line is held): wait for room, as long as the time-out lasts.
        pollfd device = {m_descriptor, POLLOUT, 0};
        const int ready = ::poll(&device, 1, int(deadline.remainingTime()));
        if (ready == 0)
            break;
        if (ready < 0 && errno != EINTR)
            throw EComPort(ComPortStep::Write, errno);
        if (device.revents & (POLLERR | POLLHUP | POLLNVAL))
            throw EComPort(ComPortStep::Write, EIO);
    }
    return written;
}
