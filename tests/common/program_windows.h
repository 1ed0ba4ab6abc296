#pragma once
// The windows of one run of the program on an X session, found as a user finds them: the handset
// and the console by their size, the tray icon as the program's small window that the
// notification area embeds, and the tray menu through a right press on that icon. startOnDisplay
// starts the program there.

#include "x_session.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class ProgramRun;

class ProgramWindows {
public:
    // pid: the program's process; scale: the screen scale it runs at (QT_SCALE_FACTOR), 1 for none.
    ProgramWindows(const XSession &session, qint64 pid, int scale = 1);

    static constexpr QSize HandsetSize{319, 537};
    static constexpr QSize ConsoleSize{473, 368};
    // A point on the handset's black body, away from every key: a drag from there moves it.
    static constexpr QPoint HandsetBody{90, 175};
    // The centre of key 5 on the handset.
    static constexpr QPoint HandsetKey5{90, 233};

    QStringList visible() const;
    // The visible window of the given size in the layout's pixels, or an empty string.
    QString sized(QSize size) const;
    QString handset() const { return sized(HandsetSize); }
    QString console() const { return sized(ConsoleSize); }
    // Where the handset shows; an empty rectangle while it does not.
    QRect handsetGeometry() const;
    std::optional<QRect> trayIcon() const;
    // The visible windows that are not known and larger than a tray icon: a menu, a message box.
    QStringList newLargeWindows(const QStringList &known) const;

    // Opens the tray menu with a right press on the icon, chooses an entry with the keys (xdotool
    // key names, e.g. "Up", "Return") and waits until the menu has closed; false if it did not
    // open or did not close.
    bool chooseFromTrayMenu(const QStringList &keys) const;

private:
    const XSession &m_session;
    qint64 m_pid;
    int m_scale;
};

// Starts the run on the session's display, as a desktop session starts it, at the screen scale
// given (QT_SCALE_FACTOR; 1 for none; its windows are then found at that scale too), and waits
// until it runs; false when it cannot be started. Whatever else the run needs (its environment,
// a launcher) is set before.
bool startOnDisplay(const XSession &session, ProgramRun &run, int scale = 1);
