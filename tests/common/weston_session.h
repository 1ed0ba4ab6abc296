#pragma once
// A Wayland desktop inside an X session: weston with its X11 backend, a window on the X display
// that shows weston's one output, drawing with pixman (no GL needed), with XWayland for X11
// programs. The shell shows a solid background and no panel, so whatever a program leaves
// transparent shows that colour. The user's mouse and keys come from xdotool on the outer
// display, into the output's window.

#include "x_session.h"

#include <QPoint>
#include <QProcess>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

class WestonSession {
public:
    // Light, and far from every colour of the program's pictures.
    static constexpr QRgb Background = qRgb(0xf0, 0xe6, 0x8c);
    static constexpr QSize OutputSize{900, 760};

    explicit WestonSession(const XSession &outer)
        : m_outer(outer)
    {
    }
    ~WestonSession();

    // Starts weston on the outer display and waits until its output shows the background;
    // false when that fails or weston is missing (see failure()).
    bool start();
    bool isRunning() const { return m_failure.isEmpty() && !m_waylandDisplay.isEmpty(); }
    const QString &failure() const { return m_failure; }

    // The socket of the Wayland display, a full path (WAYLAND_DISPLAY takes one).
    const QString &waylandDisplay() const { return m_waylandDisplay; }
    // The X display XWayland serves, e.g. ":1". Weston starts XWayland when a program first
    // connects.
    const QString &xwaylandDisplay() const { return m_xwaylandDisplay; }
    // Where the output lies on the outer display.
    QRect outputGeometry() const { return m_output; }
    // The output's pixels as the outer display shows them (the test's own application must be
    // on the outer display).
    QImage outputPixels() const;
    // The outer display's pointer, at a point of the output.
    void click(QPoint inOutput, int button = 1) const;
    void moveMouse(QPoint inOutput) const;
    // Moves the pointer off the output, so that its cursor hides nothing of it.
    void movePointerAway() const;
    // Presses keys (xdotool key names) as the user does, into the output's window.
    void keys(const QStringList &names) const;

private:
    bool fail(const QString &why);
    QString logText() const;

    const XSession &m_outer;
    QTemporaryDir m_folder;         // weston.ini and weston's log
    QTemporaryDir m_runtimeFolder;  // XDG_RUNTIME_DIR, mode 0700 as weston demands
    QProcess m_weston;
    QString m_waylandDisplay;
    QString m_xwaylandDisplay;
    QRect m_output;
    QString m_failure;
};

// Ends the test function unless the session runs (see KALVENTO_REQUIRE).
#define KALVENTO_REQUIRE_WESTON_SESSION(session)                                                   \
    KALVENTO_REQUIRE((session).isRunning(),                                                        \
                     QStringLiteral("no Wayland desktop for the tests: ") + (session).failure())
