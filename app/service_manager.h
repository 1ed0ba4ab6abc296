#pragma once
// Tells the service manager that started the program (systemd, for a unit of Type=notify) how it
// stands, with the datagram it reads at $NOTIFY_SOCKET: "READY=1" once the program serves,
// "STOPPING=1" as it ends. Without NOTIFY_SOCKET nothing is sent. A datagram that cannot be sent
// is reported on standard error and the program goes on.

#include <QByteArrayView>

namespace ServiceManager {

inline constexpr QByteArrayView Ready = "READY=1";
inline constexpr QByteArrayView Stopping = "STOPPING=1";

void notify(QByteArrayView state);

} // namespace ServiceManager
