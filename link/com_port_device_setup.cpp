#include "link/com_port_device_setup.h"

#include "link/com_port_error.h"
#include "link/com_port_os_error.h"

#include <QSerialPort>
#include <QString>

#include <cerrno>
#include <termios.h>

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

// QSerialPort starts from cfmakeraw, which leaves a few translations of an earlier user alone
// (IUCLC, for one); every byte must pass unaltered and a read must return at once, so whatever is
// left is cleared here, and the result is checked as the driver reports it back.
void makeLineRaw(QSerialPort &serial)
{
    const int descriptor = serial.handle();
    termios line = {};
    if (::tcgetattr(descriptor, &line) == -1)
        throw EComPort(ComPortStep::SetLineState, errno);

    termios raw = line;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL
                             | IXON | IXOFF | IXANY);
#ifdef IUCLC
    raw.c_iflag &= ~tcflag_t(IUCLC);
#endif
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    const bool changed = raw.c_iflag != line.c_iflag || raw.c_oflag != line.c_oflag
        || raw.c_lflag != line.c_lflag || raw.c_cc[VMIN] != line.c_cc[VMIN]
        || raw.c_cc[VTIME] != line.c_cc[VTIME];
    if (changed && ::tcsetattr(descriptor, TCSANOW, &raw) == -1)
        throw EComPort(ComPortStep::SetLineState, errno);

    // tcsetattr succeeds when any part was taken, so what the driver holds now is what counts.
    if (::tcgetattr(descriptor, &line) == -1)
        throw EComPort(ComPortStep::SetLineState, errno);
    const bool inForce = ::cfgetispeed(&line) == B115200 && ::cfgetospeed(&line) == B115200
        && (line.c_cflag & CSIZE) == CS8 && !(line.c_cflag & (PARENB | CSTOPB | CRTSCTS))
        && !(line.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF))
        && !(line.c_oflag & OPOST) && !(line.c_lflag & (ICANON | ECHO | ISIG));
    if (!inForce)
        throw EComPort(ComPortStep::SetLineState, EINVAL);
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
    makeLineRaw(serial);
}

} // namespace

void openComPortDevice(QSerialPort &serial, const QString &deviceName, qint64 readBufferSize)
{
    // QSerialPort opens with its own defaults (9600 8N1), which any device takes; the line state
    // is applied afterwards so that a refused setting is told apart from a device that will not
    // open. QSerialPort takes a lock file and TIOCEXCL for exclusive use.
    serial.setPortName(deviceName);
    apply(serial, ComPortStep::Open, [&] { return serial.open(QIODevice::ReadWrite); });
    try {
        applyLineState(serial);
    } catch (...) {
        serial.close();
        throw;
    }
    serial.setReadBufferSize(readBufferSize);
}
