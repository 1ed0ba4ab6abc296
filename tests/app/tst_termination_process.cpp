// The real program, run from a folder of its own, ended by a signal while it shows a failure:
// "Unable to write to ..." at start-up, or when "Exit" cannot save. It must end promptly and in
// order (its own handler, exit status 0), not hang with the box nor be killed by the signal.

#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Generous bounds in milliseconds, for a loaded machine: a program that needs longer hangs.
constexpr int ProgramStart = 20000;
constexpr int ProgramEnd = 10000;
constexpr int WindowChange = 5000;  // a window coming or going

// A copy of the program in a temporary folder, with the settings file given.
class ProgramCopy {
public:
    explicit ProgramCopy(const QByteArray &settings)
    {
        m_executable = m_folder.filePath(u"kalvento"_s);
        m_settingsPath = m_folder.filePath(u"kalvento.ini"_s);
        QFile::copy(QStringLiteral(KALVENTO_EXE), m_executable);
        QFile file(m_settingsPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(settings);
    }
    ~ProgramCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString folder() const { return m_folder.path(); }
    bool writeProtectSettings() const
    {
        return QFile::setPermissions(m_settingsPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QByteArray settings() const
    {
        QFile file(m_settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void start(const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(m_executable, {});
    }
    bool started() { return m_process.waitForStarted(); }
    qint64 pid() const { return m_process.processId(); }
    void signal(int number) const { ::kill(pid_t(pid()), number); }

    // Ended by itself, through its own orderly way out.
    bool endedInOrder()
    {
        return m_process.waitForFinished(ProgramEnd)
                && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QTemporaryDir m_folder;
    QString m_executable;
    QString m_settingsPath;
    QProcess m_process;
};

// Reports when a file is removed from a folder.
class RemovalWatch {
public:
    explicit RemovalWatch(const QString &folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_DELETE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RemovalWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RemovalWatch(const RemovalWatch &) = delete;
    RemovalWatch &operator=(const RemovalWatch &) = delete;

    bool isValid() const { return m_fd >= 0; }

    bool waitForRemoval(const QString &name, int timeout) const
    {
        const QByteArray wanted = QFile::encodeName(name);
        const QDeadlineTimer deadline(timeout);
        while (!deadline.hasExpired()) {
            pollfd ready = {m_fd, POLLIN, 0};
            if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                if (event->len > 0 && wanted == event->name)
                    return true;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int m_fd = -1;
};

QProcessEnvironment offscreenEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

const QByteArray savedSettings = "[Port]\nCOM=2\n\n[Form]\nLeft=100\nTop=60\n";
constexpr QSize HandsetSize{319, 537};

} // namespace

class TerminationProcessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void signalWhileStartupFailureShows_data();
    void signalWhileStartupFailureShows();
    void signalWhileStartupFailureShowsOnScreen();
    void signalWhileExitFailureShowsOnScreen();

private:
    QProcessEnvironment screenEnvironment() const;
    // The program's visible windows on the X display.
    QStringList windowsOf(const ProgramCopy &program) const { return m_session->visibleWindows(program.pid()); }
    // Its visible windows that are neither known nor as small as a tray icon.
    QStringList newLargeWindows(const ProgramCopy &program, const QStringList &known) const;
    std::optional<QRect> trayIcon(const ProgramCopy &program) const;
    bool handsetShows(const ProgramCopy &program) const;

    std::unique_ptr<XSession> m_session;
    QString m_noSession;
};

void TerminationProcessTest::initTestCase()
{
    m_session = std::make_unique<XSession>();
    m_noSession = m_session->start();
    if (!m_noSession.isEmpty())
        m_session.reset();
}

QProcessEnvironment TerminationProcessTest::screenEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, m_session->display());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    return environment;
}

QStringList TerminationProcessTest::newLargeWindows(const ProgramCopy &program, const QStringList &known) const
{
    QStringList found;
    for (const QString &window : windowsOf(program)) {
        const auto rect = m_session->geometry(window);
        if (!known.contains(window) && rect && (rect->width() > 64 || rect->height() > 64))
            found << window;
    }
    return found;
}

std::optional<QRect> TerminationProcessTest::trayIcon(const ProgramCopy &program) const
{
    for (const QString &window : windowsOf(program)) {
        const auto rect = m_session->geometry(window);
        if (rect && rect->width() <= 64 && rect->height() <= 64)
            return rect;
    }
    return std::nullopt;
}

bool TerminationProcessTest::handsetShows(const ProgramCopy &program) const
{
    for (const QString &window : windowsOf(program)) {
        if (m_session->geometry(window).value_or(QRect()).size() == HandsetSize)
            return true;
    }
    return false;
}

void TerminationProcessTest::signalWhileStartupFailureShows_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TerminationProcessTest::signalWhileStartupFailureShows()
{
    QFETCH(int, signal);
    ProgramCopy program(savedSettings);
    QVERIFY(program.writeProtectSettings());
    const RemovalWatch watch(program.folder());
    QVERIFY(watch.isValid());

    program.start(offscreenEnvironment());
    QVERIFY(program.started());
    // The start-up write releases the file's lock as it fails; the failure's box comes next, and
    // a signal from here on is taken in that box's loop.
    QVERIFY(watch.waitForRemoval(u"kalvento.ini.lock"_s, ProgramStart));
    program.signal(signal);

    QVERIFY(program.endedInOrder());
    QCOMPARE(program.settings(), savedSettings);
}

void TerminationProcessTest::signalWhileStartupFailureShowsOnScreen()
{
    if (!m_session)
        QSKIP(qPrintable(u"no X display: "_s + m_noSession));
    ProgramCopy program(savedSettings);
    QVERIFY(program.writeProtectSettings());

    program.start(screenEnvironment());
    QVERIFY(program.started());
    // Before the handset shows, the only large window of the program is the box.
    QTRY_VERIFY_WITH_TIMEOUT(!newLargeWindows(program, {}).isEmpty(), ProgramStart);
    program.signal(SIGTERM);

    QVERIFY(program.endedInOrder());
    QCOMPARE(program.settings(), savedSettings);
}

void TerminationProcessTest::signalWhileExitFailureShowsOnScreen()
{
    if (!m_session)
        QSKIP(qPrintable(u"no X display: "_s + m_noSession));
    ProgramCopy program(savedSettings);
    program.start(screenEnvironment());
    QVERIFY(program.started());
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon(program) && handsetShows(program), ProgramStart);
    const QStringList running = windowsOf(program);  // the handset and the tray icon
    const QByteArray atStart = program.settings();
    QVERIFY(program.writeProtectSettings());

    // "Exit" from the tray menu: a right press on the icon opens it, Up and Return choose it.
    const QPoint icon = trayIcon(program)->center();
    m_session->xdotool({u"mousemove"_s, QString::number(icon.x()), QString::number(icon.y()), u"mousedown"_s, u"3"_s});
    QTRY_COMPARE_WITH_TIMEOUT(newLargeWindows(program, running).size(), 1, WindowChange);
    const QStringList withMenu = running + newLargeWindows(program, running);
    m_session->xdotool({u"mouseup"_s, u"3"_s, u"key"_s, u"Up"_s, u"Return"_s});
    // The box: a window that is neither the handset, the icon nor the menu.
    QTRY_VERIFY_WITH_TIMEOUT(!newLargeWindows(program, withMenu).isEmpty(), WindowChange);
    program.signal(SIGTERM);

    QVERIFY(program.endedInOrder());
    QCOMPARE(program.settings(), atStart);
}

QTEST_GUILESS_MAIN(TerminationProcessTest)
#include "tst_termination_process.moc"
