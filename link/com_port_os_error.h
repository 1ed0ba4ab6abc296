#pragma once
// The operating system's error number to report for a failed QSerialPort call.

#include <QSerialPort>

#include <cerrno>
#include <utility>

// errnoAfterCall is errno read right after the failing call (set to 0 before it). QSerialPort does
// not always fail at a system call (its lock file, for one, leaves an unrelated errno behind), so
// a number that does not fit the reported error is replaced by the one that does, e.g.
// DeviceNotFoundError gives ENOENT and PermissionError EACCES.
int comPortOsError(QSerialPort::SerialPortError error, int errnoAfterCall);

// Runs call, a QSerialPort call on serial that returns false when it fails, with errno cleared
// before it. Returns 0 when it succeeds, else the error number to report for the failure:
// comPortOsError of serial's error and errno as the call left it.
template <typename Call>
int serialCallOsError(const QSerialPort &serial, Call &&call)
{
    errno = 0;
    if (std::forward<Call>(call)())
        return 0;
    const int errnoAfterCall = errno;
    return comPortOsError(serial.error(), errnoAfterCall);
}
