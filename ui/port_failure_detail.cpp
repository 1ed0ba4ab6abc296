/*
 * Builds the lines shown under a port failure: the device when it is named, the host and port when
 * the name parses as a network address, the system's reason with the error number, then a remedy.
 * The remedy comes from the error number for a serial device, or from the failed step and then the
 * error number for a network device. An error without a known remedy adds no remedy line.
 */
#include "ui/port_failure_detail.h"

#include "link/com_port_error.h"
#include "link/network_device_address.h"

#include <QDir>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

QString serialRemedy(int osError, const QString &settingsPath)
{
    switch (osError) {
    case EACCES:
    case EPERM:
        return u"Your user may not use this device. Serial devices belong to the group dialout:\n"
               u"add yourself with \"sudo adduser $USER dialout\", then log out and in again."_s;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return u"There is no such device. The devices of COM1 to COM4 are set in the section\n"
               u"[Devices] of %1,\n"
               u"for example COM1=/dev/ttyUSB0."_s
            .arg(QDir::toNativeSeparators(settingsPath));
    case EBUSY:
        return u"Another program holds the device. Close it there, then try again."_s;
    // Any other error number gives no remedy, and portFailureDetail then leaves the line out.
    default:
        return {};
    }
}

// A device behind a console server; address is empty when its name is malformed.
QString networkRemedy(const EComPort &failure, const std::optional<NetworkDeviceAddress> &address,
                      const QString &settingsPath)
{
    if (!address) {
        return u"A device on the network is named rfc2217://host:port or tcp://host:port,\n"
               u"an IPv6 address in brackets: rfc2217://[fd00::7]:2001."_s;
    }
    const QString port = QString::number(address->port);
    // Checked before the error number, so a line-setting failure gets this advice whatever errno
    // it carries.
    if (failure.step() == ComPortStep::SetLineState) {
        return u"The console server at port %1 of %2 does not set the line as RFC 2217 asks.\n"
               u"Serve the port as telnet(rfc2217) there (ser2net), or name the device tcp://%2:%1\n"
               u"and set the line on the server."_s.arg(port, address->host);
    }
    switch (failure.osError()) {
    case ECONNREFUSED:
        return u"Nothing takes connections at port %1 of %2. Check that the console server\n"
               u"(ser2net) runs there and serves this port."_s.arg(port, address->host);
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return u"%1 does not answer. Check the host's name and that it is on the network."_s.arg(address->host);
    case ENOENT:
        return u"There is no host %1. The devices of COM1 to COM4 are set in the section\n"
               u"[Devices] of %2,\n"
               u"for example COM1=rfc2217://consoles.lab:2001."_s
            .arg(address->host, QDir::toNativeSeparators(settingsPath));
    case ECONNRESET:
        return u"The console server ended the connection; another user may hold the port there."_s;
    default:
        return {};
    }
}

} // namespace

QString portFailureDetail(const EComPort &failure, const QString &settingsPath)
{
    QStringList lines;
    if (!failure.deviceName().isEmpty())
        lines.append(u"Device: %1"_s.arg(failure.deviceName()));
    const bool network = NetworkDeviceAddress::isNetworkName(failure.deviceName());
    // A network name that fails to parse leaves address empty: no host line is added, and
    // networkRemedy explains how to name the device instead.
    const std::optional<NetworkDeviceAddress> address =
        network ? NetworkDeviceAddress::parse(failure.deviceName()) : std::nullopt;
    if (address)
        lines.append(u"Host: %1, port %2"_s.arg(address->host).arg(address->port));
    // An empty system reason falls back to Qt's text for the error number, so the System line is
    // never left without a reason.
    const QString reason = failure.systemReason().isEmpty() ? qt_error_string(failure.osError())
                                                            : failure.systemReason();
    lines.append(u"System: %1 (error %2)"_s.arg(reason).arg(failure.osError()));
    const QString advice = network ? networkRemedy(failure, address, settingsPath)
                                   : serialRemedy(failure.osError(), settingsPath);
    if (!advice.isEmpty())
        lines.append(u'\n' + advice);
    return lines.join(u'\n');
}
