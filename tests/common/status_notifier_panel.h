#pragma once
// A StatusNotifierItem host on an X session, as modern desktops have one: xfce4-panel with its
// notification area ("systray", which hosts items over D-Bus) on a session bus of its own, as
// dbus-run-session gives a desktop session. Programs run with busEnvironment() show their tray
// icons there as items; the test reads and calls them on bus().

#include "x_session.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class StatusNotifierPanel {
public:
    explicit StatusNotifierPanel(const XSession &session);
    ~StatusNotifierPanel();
    StatusNotifierPanel(const StatusNotifierPanel &) = delete;
    StatusNotifierPanel &operator=(const StatusNotifierPanel &) = delete;

    // Starts the bus and the panel, whose programs find icons also in dataFolder (an installed
    // tree's share folder; empty for none), and waits until the panel hosts items; false when
    // that fails or a tool is missing (see failure()).
    bool start(const QString &dataFolder = QString());
    const QString &failure() const { return m_failure; }

    // The session bus and what a program needs to find it and the icons.
    QDBusConnection bus() const;
    QProcessEnvironment busEnvironment() const;
    qint64 panelPid() const { return m_panel.processId(); }
    // The items the host shows, as "<bus name>/<object path>".
    QStringList registeredItems() const;
    // Where the panel lies on the screen.
    std::optional<QRect> geometry() const;

private:
    bool fail(const QString &why);

    const XSession &m_session;
    QTemporaryDir m_folder;
    QString m_failure;
    QString m_address;
    QString m_dataDirs;
    QProcess m_bus;
    QProcess m_panel;
};
