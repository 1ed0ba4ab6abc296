/*
 * Applies the serial declarations to the descriptor QSerialPort opened, using termios, flock,
 * ioctl and poll. makeLineRaw clears the translating flags and writes the settings only if
 * something changed. It then reads them back and checks speed, framing and raw mode, because the
 * driver may have taken only part of them. isHungUp, queuedOutput and mayOpen only query and never
 * throw.
 */
#include "link/serial_device_os.h"

#include "link/com_port_error.h"

#include <QFile>

#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

void SerialDeviceOs::makeLineRaw(qintptr handle)
{
    // cfmakeraw leaves a few translations alone (IUCLC, for one), so each is cleared here.
    const int descriptor = int(handle);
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
    // With VMIN and VTIME both 0, a read returns at once with whatever is queued, possibly
    // nothing.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // A line that is already raw skips tcsetattr and stays untouched.
    const bool changed = raw.c_iflag != line.c_iflag || raw.c_oflag != line.c_oflag
        || raw.c_lflag != line.c_lflag || raw.c_cc[VMIN] != line.c_cc[VMIN]
        || raw.c_cc[VTIME] != line.c_cc[VTIME];
    if (changed && ::tcsetattr(descriptor, TCSANOW, &raw) == -1)
        throw EComPort(ComPortStep::SetLineState, errno);

    // tcsetattr succeeds when any part was taken, so what the driver holds now is what counts.
    if (::tcgetattr(descriptor, &line) == -1)
        throw EComPort(ComPortStep::SetLineState, errno);
    // Speed and framing are only checked here: a driver left at 9600 bit/s, or with parity, fails
    // with EINVAL.
    const bool inForce = ::cfgetispeed(&line) == B115200 && ::cfgetospeed(&line) == B115200
        && (line.c_cflag & CSIZE) == CS8 && !(line.c_cflag & (PARENB | CSTOPB | CRTSCTS))
        && !(line.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF))
        && !(line.c_oflag & OPOST) && !(line.c_lflag & (ICANON | ECHO | ISIG));
    if (!inForce)
        throw EComPort(ComPortStep::SetLineState, EINVAL);
}

void SerialDeviceOs::holdExclusively(qintptr handle)
{
    // Not waiting for the lock: a program that holds it keeps the device until it is done.
    const int descriptor = int(handle);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == -1)
        throw EComPort(ComPortStep::Open, errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(descriptor, TIOCEXCL) == -1)
        throw EComPort(ComPortStep::Open, errno);
}

bool SerialDeviceOs::mayOpen(const QString &deviceName)
{
    // access checks the real user's rights, so it tells only whether an open would be permitted
    // now.
    return ::access(QFile::encodeName(deviceName).constData(), R_OK | W_OK) == 0;
}

bool SerialDeviceOs::isHungUp(qintptr handle)
{
    pollfd device = {int(handle), POLLIN | POLLOUT, 0};
    // A zero timeout makes this a check, not a wait; true only for a hangup, an error or an
    // invalid descriptor.
    return ::poll(&device, 1, 0) > 0 && (device.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int SerialDeviceOs::queuedOutput(qintptr handle)
{
    int count = 0;
    // TIOCOUTQ writes the byte count into count; a failed ioctl gives -1.
    return ::ioctl(int(handle), TIOCOUTQ, &count) == 0 ? count : -1;
}
