#pragma once
// The name of a device behind a console server: rfc2217://host:port (telnet with RFC 2217's
// COM-PORT-OPTION) or tcp://host:port (the device's bytes as they are). The host is a name, an
// IPv4 address or an IPv6 address in brackets, e.g. rfc2217://[fd00::7]:2001.

#include <QString>

#include <optional>

struct NetworkDeviceAddress {
    enum class Protocol { Rfc2217, RawTcp };

    Protocol protocol = Protocol::RawTcp;
    QString host;      // without brackets
    quint16 port = 0;  // 1 to 65535

    // Whether the device name is meant for the network (it starts with one of the two schemes),
    // well formed or not.
    static bool isNetworkName(const QString &deviceName);
    // The address the name gives; none when it is not a well-formed network device name.
    static std::optional<NetworkDeviceAddress> parse(const QString &deviceName);
};
