#pragma once
// A private X display for the real-window tests: Xvfb, trayer as the notification area (unless
// the test brings another), and xdotool as the user. No window manager runs unless a test starts
// one, so windows are placed exactly where programs put them and the last one mapped lies on top.

#include "test_requirement.h"

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class XSession {
public:
    // Trayer: an XEmbed notification area; None: the test starts its own (or none).
    enum class NotificationArea { Trayer, None };

    explicit XSession(NotificationArea area = NotificationArea::Trayer)
        : m_area(area)
    {
    }
    ~XSession();

    // Starts Xvfb on a free display and trayer on it, and waits until both are ready; false when
    // that fails or a tool is missing (see failure()).
    bool start();
    bool isRunning() const { return m_failure.isEmpty() && !m_display.isEmpty(); }
    // Why the session is not running, e.g. "trayer is missing (apt-get install trayer)".
    const QString &failure() const { return m_failure; }
    const QString &display() const { return m_display; }

    // Runs xdotool with the arguments and returns what it printed, trimmed.
    QString xdotool(const QStringList &arguments) const;
    // The user's mouse: a click with the button (1 left, 3 right), a drag with the left button.
    void click(QPoint at, int button = 1) const;
    void drag(QPoint from, QPoint to) const;
    // Starts openbox in process as the display's window manager and waits until it manages the
    // screen; false when it does not (openbox and xprop are the caller's to require).
    bool startWindowManager(QProcess &process) const;
    // Runs a program on the display and returns what it printed; nothing if it ran over 10 s.
    QString run(const QString &program, const QStringList &arguments) const;
    // The visible windows of the process whose geometry satisfies nothing more than being shown.
    QStringList visibleWindows(qint64 pid) const;
    std::optional<QRect> geometry(const QString &window) const;
    // The text on the clipboard, as another program (xclip) reads it.
    QString clipboard() const;

private:
    bool fail(const QString &why);

    NotificationArea m_area;
    QString m_display;
    QString m_failure;
    QProcess m_xvfb;
    QProcess m_trayer;
};

// Ends a helper process the tests started: asked first, killed if it does not end.
void endProcess(QProcess &process);
// The first line a helper process that was started prints once it is ready (Xvfb its display,
// dbus-daemon its address), trimmed; nothing if none comes within ProgramWaits::Start.
std::optional<QByteArray> startedProcessLine(QProcess &process);

// Ends the test function unless the session runs (see KALVENTO_REQUIRE).
#define KALVENTO_REQUIRE_X_SESSION(session)                                                        \
    KALVENTO_REQUIRE((session).isRunning(),                                                        \
                     QStringLiteral("no X display for the real-window tests: ") + (session).failure())

// The main function of a real-window test: it starts an X session and points the test's own
// QApplication at it, or, where none can be started, runs offscreen; either way session points
// to it, and the test requires it with KALVENTO_REQUIRE_X_SESSION. The session's notification
// area is trayer, or the one named (KALVENTO_X11_TEST_MAIN_WITH_AREA).
#define KALVENTO_X11_TEST_MAIN(TestObject, session)                                                \
    KALVENTO_X11_TEST_MAIN_WITH_AREA(TestObject, session, XSession::NotificationArea::Trayer)
#define KALVENTO_X11_TEST_MAIN_WITH_AREA(TestObject, session, area)                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        XSession started(area);                                                                    \
        session = &started;                                                                        \
        if (started.start()) {                                                                     \
            qputenv("DISPLAY", started.display().toLocal8Bit());                                   \
            qputenv("QT_QPA_PLATFORM", "xcb");                                                     \
        } else {                                                                                   \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        }                                                                                          \
        QApplication application(argc, argv);                                                      \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
