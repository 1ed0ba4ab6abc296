#pragma once
// The operating system's error number to report for a failed QSerialPort call.

#include <QSerialPort>

// errnoAfterCall is errno read right after the failing call (set to 0 before it). QSerialPort does
// not always fail at a system call (its lock file, for one, leaves an unrelated errno behind), so
// a number that does not fit the reported error is replaced by the one that does, e.g.
// DeviceNotFoundError gives ENOENT and PermissionError EACCES.
int comPortOsError(QSerialPort::SerialPortError error, int errnoAfterCall);
