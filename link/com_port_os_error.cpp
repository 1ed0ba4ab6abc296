#include "link/com_port_os_error.h"

#include <cerrno>
#include <initializer_list>

namespace {

struct ErrorNumbers {
    int fitting;                        // reported when errno does not fit
    std::initializer_list<int> fits;    // errno values QSerialPort reports as this error; empty: any
};

ErrorNumbers numbersFor(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return {ENOENT, {ENOENT, ENODEV, ENXIO, ENOTDIR}};
    case QSerialPort::PermissionError:
        return {EACCES, {EACCES, EPERM, EBUSY, EROFS}};
    case QSerialPort::OpenError:
        return {EBUSY, {EBUSY}};
    case QSerialPort::ResourceError:
        return {EIO, {EIO, EAGAIN, EWOULDBLOCK, EBADF, ENXIO, ENODEV}};
    case QSerialPort::UnsupportedOperationError:
        return {EINVAL, {EINVAL, ENOTTY, ENOTSUP, ENOSYS}};
    case QSerialPort::TimeoutError:
        return {ETIMEDOUT, {ETIMEDOUT}};
    case QSerialPort::NotOpenError:
        return {EBADF, {EBADF}};
    case QSerialPort::NoError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
    case QSerialPort::UnknownError:
        break;
    }
    return {EIO, {}};
}

} // namespace

int comPortOsError(QSerialPort::SerialPortError error, int errnoAfterCall)
{
    const ErrorNumbers numbers = numbersFor(error);
    if (errnoAfterCall == 0)
        return numbers.fitting;
    if (numbers.fits.size() == 0)
        return errnoAfterCall;
    for (const int fit : numbers.fits) {
        if (fit == errnoAfterCall)
            return errnoAfterCall;
    }
    return numbers.fitting;
}
