// The real program, run from a folder of its own, ended by a signal while it shows a failure:
// "Unable to write to ..." at start-up, or when "Exit" cannot save. It must end promptly and in
// order (its own handler, exit status 0), not hang with the box nor be killed by the signal.

#include "program_run.h"
#include "program_waits.h"
#include "program_windows.h"
#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <csignal>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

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

const QByteArray savedSettings = "[Port]\nCOM=2\n\n[Form]\nLeft=100\nTop=60\n";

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
    XSession m_session;
};

void TerminationProcessTest::initTestCase()
{
    // The offscreen cases run without it.
    m_session.start();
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
    QVERIFY(program.isValid());
    QVERIFY(program.writeProtectSettings());
    const RemovalWatch watch(program.folder());
    QVERIFY(watch.isValid());

    ProgramRun run(program.executable());
    run.setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QVERIFY(run.start());
    // The start-up write releases the file's lock as it fails; the failure's box comes next, and
    // a signal from here on is taken in that box's loop.
    QVERIFY(watch.waitForRemoval(u"kalvento.ini.lock"_s, ProgramWaits::Start));
    run.signal(signal);

    QVERIFY(run.endedInOrder());
    QCOMPARE(program.settings(), savedSettings);
}

void TerminationProcessTest::signalWhileStartupFailureShowsOnScreen()
{
    KALVENTO_REQUIRE_X_SESSION(m_session);
    ProgramCopy program(savedSettings);
    QVERIFY(program.isValid());
    QVERIFY(program.writeProtectSettings());

    ProgramRun run(program.executable());
    run.useDisplay(m_session.display());
    QVERIFY(run.start());
    const ProgramWindows windows(m_session, run.pid());
    // Before the handset shows, the only large window of the program is the box.
    QTRY_VERIFY_WITH_TIMEOUT(!windows.newLargeWindows({}).isEmpty(), ProgramWaits::Start);
    run.signal(SIGTERM);

    QVERIFY(run.endedInOrder());
    QCOMPARE(program.settings(), savedSettings);
}

void TerminationProcessTest::signalWhileExitFailureShowsOnScreen()
{
    KALVENTO_REQUIRE_X_SESSION(m_session);
    ProgramCopy program(savedSettings);
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    run.useDisplay(m_session.display());
    QVERIFY(run.start());
    const ProgramWindows windows(m_session, run.pid());
    QTRY_VERIFY_WITH_TIMEOUT(windows.trayIcon() && !windows.handset().isEmpty(), ProgramWaits::Start);
    const QStringList running = windows.visible();  // the handset and the tray icon
    const QByteArray atStart = program.settings();
    QVERIFY(program.writeProtectSettings());

    QVERIFY(windows.chooseFromTrayMenu({u"Up"_s, u"Return"_s}));  // "Exit"
    // The box: a window that is neither the handset nor the icon (the menu has closed).
    QTRY_VERIFY_WITH_TIMEOUT(!windows.newLargeWindows(running).isEmpty(), ProgramWaits::WindowChange);
    run.signal(SIGTERM);

    QVERIFY(run.endedInOrder());
    QCOMPARE(program.settings(), atStart);
}

QTEST_GUILESS_MAIN(TerminationProcessTest)
#include "tst_termination_process.moc"
