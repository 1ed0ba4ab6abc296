#pragma once
// A private X display for the real-window tests: Xvfb, trayer as the notification area, and
// xdotool as the user. No window manager runs, so windows are placed exactly where programs put
// them and the last one mapped lies on top.

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class XSession {
public:
    XSession() = default;
    ~XSession();

    // Starts Xvfb on a free display and trayer on it, and waits until both are ready; returns an
    // error text, empty on success.
    QString start();
    const QString &display() const { return m_display; }

    // Runs xdotool with the arguments and returns what it printed, trimmed.
    QString xdotool(const QStringList &arguments) const;
    // Runs a program on the display and returns what it printed; nothing if it ran over 10 s.
    QString run(const QString &program, const QStringList &arguments) const;
    // The visible windows of the process whose geometry satisfies nothing more than being shown.
    QStringList visibleWindows(qint64 pid) const;
    std::optional<QRect> geometry(const QString &window) const;
    // The text on the clipboard, as another program (xclip) reads it.
    QString clipboard() const;

private:
    QString m_display;
    QProcess m_xvfb;
    QProcess m_trayer;
};

// The main function of a real-window test: it starts an X session and points the test's own
// QApplication at it, or, where none can be started, runs offscreen with session left null, so
// that the test can skip.
#define KALVENTO_X11_TEST_MAIN(TestObject, session)                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        XSession started;                                                                          \
        const QString failure = started.start();                                                   \
        if (failure.isEmpty()) {                                                                   \
            session = &started;                                                                    \
            qputenv("DISPLAY", started.display().toLocal8Bit());                                   \
            qputenv("QT_QPA_PLATFORM", "xcb");                                                     \
        } else {                                                                                   \
            qWarning("real-window tests skipped: %s", qPrintable(failure));                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        }                                                                                          \
        QApplication application(argc, argv);                                                      \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
