/*
 * Sets up a desktop tray of its own for tests: a private session D-Bus daemon and an xfce4-panel
 * on the X session, with the panel's settings written into a temporary config folder. start checks
 * the tools, writes the settings and starts the bus. It then reads the bus address, opens a named
 * Qt D-Bus connection to it, starts the panel on that bus and waits until the watcher reports a
 * host and the panel's bar shows. Every failure records a reason through fail. bus, busEnvironment
 * and registeredItems let tests point programs at the same bus and read what has registered there.
 */
#include "status_notifier_panel.h"

#include "program_waits.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A named connection stays apart from the test's default session bus and can be dropped by name in
// the destructor.
const QString ConnectionName = u"kalvento-status-notifier-panel"_s;
const QString Watcher = u"org.kde.StatusNotifierWatcher"_s;

// One panel along the bottom edge with the notification area alone in it, icons 22 pixels high.
constexpr char PanelConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=640;y=1010"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="20"/>
      <property name="size" type="uint" value="30"/>
      <property name="icon-size" type="uint" value="22"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="icon-size" type="int" value="22"/>
    </property>
  </property>
</channel>
)";

QVariant watcherProperty(const QDBusConnection &bus, const QString &name)
{
    // Reads a property with org.freedesktop.DBus.Properties.Get; the watcher's interface has the
    // same name as its service.
    QDBusMessage get = QDBusMessage::createMethodCall(Watcher, u"/StatusNotifierWatcher"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << Watcher << name;
    const QDBusReply<QDBusVariant> reply = bus.call(get);
    // An error reply, for example while no watcher is up yet, gives an invalid QVariant, which
    // callers see as false or an empty list.
    return reply.isValid() ? reply.value().variant() : QVariant();
}

} // namespace

StatusNotifierPanel::StatusNotifierPanel(const XSession &session)
    : m_session(session)
{
}

StatusNotifierPanel::~StatusNotifierPanel()
{
    // Dropped before the bus process ends.
    QDBusConnection::disconnectFromBus(ConnectionName);
    // The panel first, then the bus; what the bus started for the panel (xfconfd) ends with it.
    endProcess(m_panel);
    endProcess(m_bus);
}

bool StatusNotifierPanel::start(const QString &dataFolder)
{
    // Both programs are checked with missingTool before anything starts, and the first non-empty
    // message becomes the failure.
    for (const auto &[program, package] : {std::pair(u"dbus-daemon"_s, u"dbus-daemon"_s),
                                            std::pair(u"xfce4-panel"_s, u"xfce4-panel"_s)}) {
        if (const QString missing = missingTool(program, package); !missing.isEmpty())
            return fail(missing);
    }
    if (!m_folder.isValid())
        return fail(u"no temporary folder for the panel"_s);

    // The panel's settings, read by xfconfd, which the bus starts for it.
    const QString configFolder = m_folder.filePath(u"config"_s);
    const QString channelFolder = configFolder + u"/xfce4/xfconf/xfce-perchannel-xml"_s;
    QFile channel(channelFolder + u"/xfce4-panel.xml"_s);
    // The write is checked against the text's length without its terminating null.
    if (!QDir().mkpath(channelFolder) || !channel.open(QIODevice::WriteOnly)
        || channel.write(PanelConfiguration) != qint64(sizeof PanelConfiguration - 1))
        return fail(u"the panel's settings cannot be written"_s);
    channel.close();

    // An unset XDG_DATA_DIRS is taken as its standard default.
    const QString systemDataDirs = qEnvironmentVariable("XDG_DATA_DIRS", u"/usr/local/share:/usr/share"_s);
    // dataFolder comes first, so its files win over the system's: "/tmp/x" gives
    // "/tmp/x:/usr/local/share:/usr/share".
    m_dataDirs = dataFolder.isEmpty() ? systemDataDirs : dataFolder + u':' + systemDataDirs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, m_session.display());
    environment.insert(u"XDG_CONFIG_HOME"_s, configFolder);
    environment.insert(u"XDG_DATA_DIRS"_s, m_dataDirs);
    environment.insert(u"XDG_CACHE_HOME"_s, m_folder.filePath(u"cache"_s));
    // Removed, so nothing started with this environment reaches the test's own session bus before
    // the private address is set.
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);

    // The bus names its address on its standard output once it takes connections.
    m_bus.setProcessEnvironment(environment);
    // Standard error passes through to the test, while standard output stays readable for the
    // address.
    m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_bus.waitForStarted())
        return fail(u"dbus-daemon cannot be started"_s);
    // --print-address=1 makes the bus print its address on standard output; without that line the
    // start fails.
    const std::optional<QByteArray> address = startedProcessLine(m_bus);
    if (!address)
        return fail(u"dbus-daemon did not come up"_s);
    m_address = QString::fromLocal8Bit(*address);
    if (!QDBusConnection::connectToBus(m_address, ConnectionName).isConnected())
        return fail(u"the session bus at %1 takes no connection"_s.arg(m_address));

    // The panel gets the private bus, the same one that bus() queries for the watcher.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
    m_panel.setProcessEnvironment(environment);
    // The panel's output is discarded.
    m_panel.setStandardOutputFile(QProcess::nullDevice());
    m_panel.setStandardErrorFile(QProcess::nullDevice());
    // No window manager runs, which the panel would otherwise wait for.
    m_panel.start(u"xfce4-panel"_s, {u"--disable-wm-check"_s});
    if (!m_panel.waitForStarted())
        return fail(u"xfce4-panel cannot be started"_s);
    const bool hosting = QTest::qWaitFor([this] {
        // Both must hold: a host registered with the watcher and the panel's bar on screen.
        return watcherProperty(bus(), u"IsStatusNotifierHostRegistered"_s).toBool() && geometry();
    }, ProgramWaits::Start);
    if (!hosting)
        return fail(u"xfce4-panel did not come up as a StatusNotifierItem host"_s);
    return true;
}

bool StatusNotifierPanel::fail(const QString &why)
{
    // Kept for the caller's message; every failure in start returns through here.
    m_failure = why;
    return false;
}

QDBusConnection StatusNotifierPanel::bus() const
{
    // Looks up by name the connection opened in start, which is not connected before start or when
    // the connect failed.
    return QDBusConnection(ConnectionName);
}

QProcessEnvironment StatusNotifierPanel::busEnvironment() const
{
    // Starts empty rather than from the system environment, holding only the bus address and data
    // folders a program needs to join this tray.
    QProcessEnvironment environment;
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
    environment.insert(u"XDG_DATA_DIRS"_s, m_dataDirs);
    return environment;
}

QStringList StatusNotifierPanel::registeredItems() const
{
    // Empty while no watcher answers.
    return watcherProperty(bus(), u"RegisteredStatusNotifierItems"_s).toStringList();
}

std::optional<QRect> StatusNotifierPanel::geometry() const
{
    // The panel's one large window (it also has small ones of its own).
    for (const QString &window : m_session.visibleWindows(m_panel.processId())) {
        const auto rect = m_session.geometry(window);
        // A height of at least 22 admits a bar that holds the 22-pixel icons; the first window
        // passing both checks is returned.
        if (rect && rect->width() > 100 && rect->height() >= 22)
            return rect;
    }
    return std::nullopt;
}
