/*
 * Finds one run's windows among those the X session reports visible for its process, telling them
 * apart by size alone, with each expected size multiplied by the run's scale. The tray icon is the
 * first window no larger than 64 by 64 pixels, and any larger window not seen before counts as a
 * new menu or message box. chooseFromTrayMenu chains these: it records the visible windows,
 * presses the right button on the icon, waits for a new large window, then releases with the keys
 * and waits for that window to go.
 */
#include "program_windows.h"

#include "program_run.h"
#include "program_waits.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Both sides must be at most 64 pixels, so a 64 by 65 window is not an icon.
bool isIconSized(QRect rect)
{
    return rect.width() <= 64 && rect.height() <= 64;
}

} // namespace

ProgramWindows::ProgramWindows(const XSession &session, qint64 pid, int scale)
    : m_session(session)
    , m_pid(pid)
    , m_scale(scale)
{
}

QStringList ProgramWindows::visible() const
{
    return m_session.visibleWindows(m_pid);
}

QString ProgramWindows::sized(QSize size) const
{
    for (const QString &window : visible()) {
        const auto rect = m_session.geometry(window);
        // Windows without a geometry are skipped; at scale 2 the handset matches only a 638 by
        // 1074 window.
        if (rect && rect->size() == size * m_scale)
            return window;
    }
    return {};
}

QRect ProgramWindows::handsetGeometry() const
{
    const QString window = handset();
    return window.isEmpty() ? QRect() : m_session.geometry(window).value_or(QRect());
}

std::optional<QRect> ProgramWindows::trayIcon() const
{
    for (const QString &window : visible()) {
        const auto rect = m_session.geometry(window);
        if (rect && isIconSized(*rect))
            return rect;
    }
    return std::nullopt;
}

QStringList ProgramWindows::newLargeWindows(const QStringList &known) const
{
    QStringList found;
    for (const QString &window : visible()) {
        const auto rect = m_session.geometry(window);
        if (!known.contains(window) && rect && !isIconSized(*rect))
            found << window;
    }
    return found;
}

bool ProgramWindows::chooseFromTrayMenu(const QStringList &keys) const
{
    const std::optional<QRect> icon = trayIcon();
    if (!icon)
        return false;
    const QPoint centre = icon->center();
    // Recorded before the press, so the menu is whatever large window appears after it.
    const QStringList before = visible();
    m_session.xdotool({u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()),
                       u"mousedown"_s, u"3"_s});
    QStringList menu;
    const bool opened = QTest::qWaitFor([&] {
        menu = newLargeWindows(before);
        return !menu.isEmpty();
    }, ProgramWaits::WindowChange);
    if (!opened) {
        // Not held down into the next test.
        m_session.xdotool({u"mouseup"_s, u"3"_s});
        return false;
    }
    // The release and the keys go in one xdotool call, and only once the menu is seen open.
    m_session.xdotool(QStringList{u"mouseup"_s, u"3"_s, u"key"_s} + keys);
    return QTest::qWaitFor([&] {
        const QStringList now = visible();
        // Only the windows recorded as the menu are checked, so other windows coming or going do
        // not matter.
        return std::none_of(menu.cbegin(), menu.cend(), [&](const QString &window) { return now.contains(window); });
    }, ProgramWaits::WindowChange);
}

bool startOnDisplay(const XSession &session, ProgramRun &run, int scale)
{
    run.useDisplay(session.display());
    // At scale 1 no QT_SCALE_FACTOR is set at all.
    if (scale != 1)
        run.setEnvironmentVariable(u"QT_SCALE_FACTOR"_s, QString::number(scale));
    return run.start();
}
