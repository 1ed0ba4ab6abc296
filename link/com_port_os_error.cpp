/*
 * Picks the errno to report for a failed QSerialPort call: numbersFor gives each QSerialPort error
 * a fallback number and the errno values that fit it, and comPortOsError keeps errnoAfterCall only
 * when it is nonzero and fits.
 */
#include "link/com_port_os_error.h"

#include <algorithm>
#include <cerrno>
#include <span>

namespace {

struct ErrorNumbers {
    int fitting;              // reported when errno does not fit
    std::span<const int> fits;  // errno values QSerialPort reports as this error; empty: any
};

ErrorNumbers numbersFor(QSerialPort::SerialPortError error)
{
    static constexpr int notFound[] = {ENOENT, ENODEV, ENXIO, ENOTDIR};
    static constexpr int permission[] = {EACCES, EPERM, EBUSY, EROFS};
    static constexpr int busy[] = {EBUSY};
    static constexpr int resource[] = {EIO, EAGAIN, EWOULDBLOCK, EBADF, ENXIO, ENODEV};
    static constexpr int unsupported[] = {EINVAL, ENOTTY, ENOTSUP, ENOSYS};
    static constexpr int timeout[] = {ETIMEDOUT};
    static constexpr int notOpen[] = {EBADF};
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return {ENOENT, notFound};
    case QSerialPort::PermissionError:
        return {EACCES, permission};
    case QSerialPort::OpenError:
        return {EBUSY, busy};
    case QSerialPort::ResourceError:
        return {EIO, resource};
    case QSerialPort::UnsupportedOperationError:
        return {EINVAL, unsupported};
    case QSerialPort::TimeoutError:
        return {ETIMEDOUT, timeout};
    case QSerialPort::NotOpenError:
        return {EBADF, notOpen};
    case QSerialPort::NoError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::UnknownError:
        break;
    }
    // NoError, WriteError, ReadError and UnknownError accept any nonzero errno; EIO is reported
    // for them only when errno is 0.
    return {EIO, {}};
}

} // namespace

int comPortOsError(QSerialPort::SerialPortError error, int errnoAfterCall)
{
    const ErrorNumbers numbers = numbersFor(error);
    // A cleared errno means the failing call set none, so the error's own number is used.
    if (errnoAfterCall == 0)
        return numbers.fitting;
    // E.g. DeviceNotFoundError with a leftover EACCES gives ENOENT, since EACCES is not in
    // notFound; with ENODEV, ENODEV is kept.
    if (numbers.fits.empty() || std::ranges::find(numbers.fits, errnoAfterCall) != numbers.fits.end())
        return errnoAfterCall;
    return numbers.fitting;
}
