#include "ui/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace StatusNotifierHost {

namespace {
constexpr int ProbeTimeoutMs = 1000;
}

bool isRegistered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.kde.StatusNotifierWatcher"_s << u"IsStatusNotifierHostRegistered"_s;
    // Without a watcher the bus answers at once with an error. A watcher that hangs must not
    // hold the start-up for D-Bus's default 25 s: without an answer soon, there is no tray.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, ProbeTimeoutMs);
    return reply.isValid() && reply.value().variant().toBool();
}

} // namespace StatusNotifierHost
