/*
 * Recognises the two network schemes regardless of case and splits the rest into host and port.
 * Any malformed part makes parse return no value rather than a partial address. The port text must
 * be one to five ASCII digits giving 1 to 65535.
 */
#include "link/network_device_address.h"

#include <QStringView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr auto rfc2217Scheme = "rfc2217://"_L1;
constexpr auto rawTcpScheme = "tcp://"_L1;

std::optional<quint16> portNumber(QStringView text)
{
    // Digits only: toUInt would also take a sign or blanks.
    if (text.isEmpty() || text.size() > 5
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; }))
        return std::nullopt;
    const uint port = text.toUInt();
    // Zero and values such as 99999 pass the digit check but are refused here.
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

bool NetworkDeviceAddress::isNetworkName(const QString &deviceName)
{
    return deviceName.startsWith(rfc2217Scheme, Qt::CaseInsensitive)
        || deviceName.startsWith(rawTcpScheme, Qt::CaseInsensitive);
}

std::optional<NetworkDeviceAddress> NetworkDeviceAddress::parse(const QString &deviceName)
{
    NetworkDeviceAddress address;
    QStringView rest;
    if (deviceName.startsWith(rfc2217Scheme, Qt::CaseInsensitive)) {
        address.protocol = Protocol::Rfc2217;
        rest = QStringView(deviceName).sliced(rfc2217Scheme.size());
    } else if (deviceName.startsWith(rawTcpScheme, Qt::CaseInsensitive)) {
        address.protocol = Protocol::RawTcp;
        rest = QStringView(deviceName).sliced(rawTcpScheme.size());
    } else {
        return std::nullopt;
    }

    QStringView host;
    QStringView port;
    // Example: [fd00::7]:2001 gives host fd00::7 and port 2001; [fd00::7] with no colon right
    // after the bracket is refused.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0 || rest.mid(close + 1, 1) != u":")
            return std::nullopt;
        host = rest.sliced(1, close - 1);
        port = rest.sliced(close + 2);
        if (!host.contains(u':'))  // brackets are for IPv6 addresses only
            return std::nullopt;
    } else {
        // Without brackets the last colon splits host and port, so example.net:80 gives
        // example.net and 80.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0)
            return std::nullopt;
        host = rest.first(colon);
        port = rest.sliced(colon + 1);
        if (host.contains(u':'))  // an IPv6 address needs its brackets to keep its port apart
            return std::nullopt;
    }
    const std::optional<quint16> number = portNumber(port);
    if (host.isEmpty() || !number || host.contains(u'/') || host.contains(u' '))
        return std::nullopt;
    address.host = host.toString();
    address.port = *number;
    return address;
}
