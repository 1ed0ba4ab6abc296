#include "link/com_port_device_setup.h"

#include "link/com_port_error.h"
#include "link/com_port_os_error.h"
#include "link/serial_device_os.h"

#include <QSerialPort>
#include <QString>

#include <cerrno>
#include <utility>

namespace {

constexpr qint32 lineBaudRate = 115200;

// Runs one QSerialPort line setting; its failure becomes an EComPort of SetLineState.
template <typename Setting>
void apply(QSerialPort &serial, Setting &&setting)
{
    if (const int osError = serialCallOsError(serial, std::forward<Setting>(setting)))
        throw EComPort(ComPortStep::SetLineState, osError);
}

// A device without modem lines at all (a pseudo-terminal answers ENOTTY, some drivers EINVAL)
// has nothing to switch off, so that is no failure.
void switchOffModemLine(QSerialPort &serial, bool (QSerialPort::*setLine)(bool))
{
    const int osError = serialCallOsError(serial, [&] { return (serial.*setLine)(false); });
    if (osError == ENOTTY || osError == EINVAL)
        serial.clearError();
    else if (osError != 0)
        throw EComPort(ComPortStep::SetLineState, osError);
}

void applyLineState(QSerialPort &serial)
{
    apply(serial, [&] { return serial.setBaudRate(lineBaudRate); });
    apply(serial, [&] { return serial.setDataBits(QSerialPort::Data8); });
    apply(serial, [&] { return serial.setParity(QSerialPort::NoParity); });
    apply(serial, [&] { return serial.setStopBits(QSerialPort::OneStop); });
    apply(serial, [&] { return serial.setFlowControl(QSerialPort::NoFlowControl); });
    switchOffModemLine(serial, &QSerialPort::setDataTerminalReady);
    switchOffModemLine(serial, &QSerialPort::setRequestToSend);
    // QSerialPort starts from cfmakeraw, which leaves a few translations of an earlier user alone.
    SerialDeviceOs::makeLineRaw(serial.handle());
}

} // namespace

void openComPortDevice(QSerialPort &serial, const QString &deviceName, qint64 readBufferSize)
{
    // QSerialPort opens with its own defaults (9600 8N1), which any device takes; the line state
    // is applied afterwards so that a refused setting is told apart from a device that will not
    // open. QSerialPort takes a lock file in the system's lock folder; the device itself is held
    // exclusively below, as other serial terminals expect.
    serial.setPortName(deviceName);
    const auto open = [&] { return serial.open(QIODevice::ReadWrite); };
    if (int osError = serialCallOsError(serial, open)) {
        // QSerialPort reports a device locked by another program as a permission error; one the
        // user may open is busy, not forbidden.
        if (osError == EACCES && SerialDeviceOs::mayOpen(deviceName))
            osError = EBUSY;
        throw EComPort(ComPortStep::Open, osError);
    }
    try {
        SerialDeviceOs::holdExclusively(serial.handle());
        applyLineState(serial);
    } catch (...) {
        serial.close();
        throw;
    }
    serial.setReadBufferSize(readBufferSize);
}
