#include "link/com_port_device_setup.h"

#include "link/com_port_error.h"
#include "link/com_port_os_error.h"
#include "link/serial_device_os.h"

#include <QSerialPort>
#include <QString>

#include <cerrno>

namespace {

constexpr qint32 lineBaudRate = 115200;

// Runs one QSerialPort setting and turns its failure into the step's EComPort, with errno as it
// was right after the call.
template <typename Setting>
void apply(QSerialPort &serial, ComPortStep step, Setting &&setting)
{
    errno = 0;
    if (setting())
        return;
    const int errnoAfterCall = errno;
    throw EComPort(step, comPortOsError(serial.error(), errnoAfterCall));
}

// A device without modem lines at all (a pseudo-terminal answers ENOTTY, some drivers EINVAL)
// has nothing to switch off, so that is no failure.
void switchOffModemLine(QSerialPort &serial, bool (QSerialPort::*setLine)(bool))
{
    errno = 0;
    if ((serial.*setLine)(false))
        return;
    const int errnoAfterCall = errno;
    if (errnoAfterCall == ENOTTY || errnoAfterCall == EINVAL) {
        serial.clearError();
        return;
    }
    throw EComPort(ComPortStep::SetLineState, comPortOsError(serial.error(), errnoAfterCall));
}

void applyLineState(QSerialPort &serial)
{
    apply(serial, ComPortStep::SetLineState, [&] { return serial.setBaudRate(lineBaudRate); });
    apply(serial, ComPortStep::SetLineState, [&] { return serial.setDataBits(QSerialPort::Data8); });
    apply(serial, ComPortStep::SetLineState, [&] { return serial.setParity(QSerialPort::NoParity); });
    apply(serial, ComPortStep::SetLineState, [&] { return serial.setStopBits(QSerialPort::OneStop); });
    apply(serial, ComPortStep::SetLineState,
          [&] { return serial.setFlowControl(QSerialPort::NoFlowControl); });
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
    // open. QSerialPort takes a lock file and TIOCEXCL for exclusive use.
    serial.setPortName(deviceName);
    errno = 0;
    if (!serial.open(QIODevice::ReadWrite)) {
        int osError = comPortOsError(serial.error(), errno);
        // QSerialPort reports a device locked by another program as a permission error; one the
        // user may open is busy, not forbidden.
        if (osError == EACCES && SerialDeviceOs::mayOpen(deviceName))
            osError = EBUSY;
        throw EComPort(ComPortStep::Open, osError);
    }
    try {
        applyLineState(serial);
    } catch (...) {
        serial.close();
        throw;
    }
    serial.setReadBufferSize(readBufferSize);
}
