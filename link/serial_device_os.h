#pragma once
// What the serial port needs of the operating system beyond QSerialPort, given the handle of an
// open device (QSerialPort::handle()).

#include <QString>

namespace SerialDeviceOs {

// Leaves the line raw whatever an earlier user set: every byte passes unaltered and a read
// returns at once. Then checks, as the driver reports it back, that 115200 bit/s, 8N1 and no flow
// control are in force. Throws EComPort (SetLineState).
void makeLineRaw(qintptr handle);

// Keeps every other program off the device while this descriptor is open: the terminal's
// exclusive mode (TIOCEXCL: another open fails with EBUSY, unless root's) and an advisory lock
// (flock), which picocom, tio and other serial terminals take and respect. The lock ends when the
// descriptor is closed; QSerialPort lifts the exclusive mode as it closes. Throws EComPort (Open):
// EBUSY when another program holds the lock.
void holdExclusively(qintptr handle);

// Whether the device has gone away: hung up, or in error for good.
bool isHungUp(qintptr handle);

// How many bytes the driver holds that have not left for the device yet; 0 also where the driver
// keeps no such queue (a pseudo-terminal passes every byte on as it is written), -1 when it cannot
// be told.
int queuedOutput(qintptr handle);

// Whether the user's rights allow opening the device for reading and writing.
bool mayOpen(const QString &deviceName);

} // namespace SerialDeviceOs
