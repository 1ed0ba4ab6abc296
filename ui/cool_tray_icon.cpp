#include "ui/cool_tray_icon.h"

#include "ui/status_notifier_host.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

TCoolTrayIcon::TCoolTrayIcon(const QIcon &icon, const QString &themeName, QMenu *popupMenu,
                             QWidget *mainWindow, bool shown)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
{
    // Asked just before Qt asks the same as it creates the icon, and like Qt's answer it holds
    // for the whole run. Qt's choice cannot be read back, and the activations cannot tell it
    // either: an XEmbed icon reports every left press as Trigger too, the first half of each
    // double-click included, so waiting whether a double-click follows would make a single
    // click there act after a delay, where it does nothing.
    const bool itemHost = StatusNotifierHost::isRegistered();
    const QSystemTrayIcon::ActivationReason primary =
        itemHost ? QSystemTrayIcon::Trigger : QSystemTrayIcon::DoubleClick;
    // A host of items is told the icon's theme name, and then draws the drawing made for its
    // size rather than scaling another. Only there is the theme looked up: reading the themes'
    // indexes costs every start time and memory (about 0.8 MiB) that an XEmbed icon, painted
    // from icon itself, has no use for.
    m_icon = new QSystemTrayIcon(itemHost ? QIcon::fromTheme(themeName, icon) : icon, this);
    // The menu opens on the right press, at the cursor (or where the host shows it).
    m_icon->setContextMenu(popupMenu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this, primary](QSystemTrayIcon::ActivationReason reason) {
        if (reason == primary)
            Q_EMIT OnDblClick();
    });
    if (shown)
        m_icon->show();
}

TCoolTrayIcon::~TCoolTrayIcon()
{
    // Out of the notification area before anything else of the icon goes.
    m_icon->hide();
}

bool TCoolTrayIcon::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TCoolTrayIcon::SetIcon(const QIcon &icon)
{
    m_icon->setIcon(icon);
}

void TCoolTrayIcon::SetToolTip(const QString &toolTip)
{
    m_toolTip = toolTip;
}

void TCoolTrayIcon::RefreshTrayIcon()
{
    m_icon->setIcon(m_icon->icon());
    m_icon->setToolTip(m_toolTip);
}

void TCoolTrayIcon::HideMainWindow()
{
    if (IsAvailable())
        m_mainWindow->hide();
    else
        m_mainWindow->showMinimized();
}

void TCoolTrayIcon::ShowMainWindow()
{
    m_mainWindow->showNormal();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

bool TCoolTrayIcon::MainWindowShown() const
{
    return m_mainWindow->isVisible() && !m_mainWindow->isMinimized();
}

#include "moc_cool_tray_icon.cpp"
