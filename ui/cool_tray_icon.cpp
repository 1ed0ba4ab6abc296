#include "ui/cool_tray_icon.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

TCoolTrayIcon::TCoolTrayIcon(const QIcon &icon, QMenu *popupMenu, QWidget *mainWindow)
    : QObject(mainWindow)
    , m_icon(new QSystemTrayIcon(icon, this))
    , m_mainWindow(mainWindow)
{
    // The menu opens on the right press, at the cursor.
    m_icon->setContextMenu(popupMenu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT OnDblClick();
    });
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

void TCoolTrayIcon::RefreshTrayIcon()
{
    m_icon->setIcon(m_icon->icon());
    m_icon->setToolTip(QString());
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
