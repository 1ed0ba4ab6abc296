#pragma once
// The program's icon in the notification area, with the operations that hide and show the main
// window. The icon is shown without a tool tip unless one is set (a named copy's name); a right
// press opens its popup menu at the cursor, a left double-click raises OnDblClick, every other
// mouse action does nothing.
// A StatusNotifierItem host (see StatusNotifierHost) has no double-click: there the host's
// primary activation (a left click in most hosts) raises OnDblClick, and the host shows the menu.
//
// Where the desktop offers no notification area, hiding the main window minimises it instead,
// so that it can always be brought back.

#include <QObject>
#include <QString>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class TCoolTrayIcon : public QObject {
    Q_OBJECT
public:
    // icon should hold the sizes notification areas ask for (SkinPictures::trayIconSet());
    // themeName names the same drawings in the icon theme, where the program is installed.
    // shown false keeps the icon out of every notification area, for a program without a display.
    TCoolTrayIcon(const QIcon &icon, const QString &themeName, QMenu *popupMenu, QWidget *mainWindow,
                  bool shown = true);
    ~TCoolTrayIcon() override;

    // Whether the desktop has a notification area that shows the icon.
    static bool IsAvailable();

    // The image RefreshTrayIcon publishes from now on, in place of the one given at creation and of
    // the theme's drawing (a named copy's icon, which carries its badge).
    void SetIcon(const QIcon &icon);
    // The tool tip RefreshTrayIcon publishes; empty for none.
    void SetToolTip(const QString &toolTip);
    // Publishes the icon's image and tool tip again; adds no icon that is missing.
    void RefreshTrayIcon();
    // Makes the main window invisible, taking its taskbar entry with it.
    void HideMainWindow();
    // Makes the main window visible again and brings it to the front.
    void ShowMainWindow();
    // Whether the main window is shown (not hidden and not minimised by HideMainWindow).
    bool MainWindowShown() const;

Q_SIGNALS:
    void OnDblClick();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QWidget *m_mainWindow = nullptr;
    QString m_toolTip;
};
