// The real program, run from a folder of its own, ended by a signal while it shows a failure:
// "Unable to write to ..." at start-up (a write-protected settings file, or a FIFO in its place),
// or when "Exit" cannot save; and while its display keeps it waiting at start-up. It must end
// promptly and in order (its own handler, exit status 0), not hang nor be killed by the signal.

#include "program_run.h"
#include "program_waits.h"
#include "program_windows.h"
#include "x_session.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <cstddef>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// An X display that takes connections and never answers them: a program connecting to it waits
// in its start-up, before it has made anything of its own. It listens where X clients look first
// on Linux, the abstract socket of a display number no server uses.
class SilentDisplay {
public:
    SilentDisplay()
    {
        for (int number = 700; number < 800 && m_listener < 0; ++number) {
            const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(number);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));  // abstract
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
            if (listener >= 0 && ::bind(listener, reinterpret_cast<const sockaddr *>(&address), length) == 0
                && ::listen(listener, 4) == 0) {
                m_listener = listener;
                m_display = u":%1"_s.arg(number);
            } else if (listener >= 0) {
                ::close(listener);
            }
        }
    }
    ~SilentDisplay()
    {
        if (m_client >= 0)
            ::close(m_client);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentDisplay(const SilentDisplay &) = delete;
    SilentDisplay &operator=(const SilentDisplay &) = delete;

    bool isValid() const { return m_listener >= 0; }
    QString display() const { return m_display; }

    // Whether a client has connected and sent its greeting, which is then never answered.
    bool waitForGreeting(int timeout)
    {
        const QDeadlineTimer deadline(timeout);
        pollfd listener = {m_listener, POLLIN, 0};
        if (::poll(&listener, 1, int(deadline.remainingTime())) <= 0)
            return false;
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd greeting = {m_client, POLLIN, 0};
        return m_client >= 0 && ::poll(&greeting, 1, int(deadline.remainingTime())) > 0;
    }

private:
    int m_listener = -1;
    int m_client = -1;
    QString m_display;
};

bool isFifo(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

const QByteArray savedSettings = "[Port]\nCOM=2\n\n[Form]\nLeft=100\nTop=60\n";

} // namespace

class TerminationProcessTest : public QObject {
    Q_OBJECT
public:
    // What makes the start-up write fail.
    enum class Settings { WriteProtected, Fifo };
    Q_ENUM(Settings)

private Q_SLOTS:
    void initTestCase();

    void signalWhileStartupFailureShows_data();
    void signalWhileStartupFailureShows();
    void signalWhileExitFailureShowsOnScreen();
    void signalWhileDisplayDoesNotAnswer_data();
    void signalWhileDisplayDoesNotAnswer();

private:
    XSession m_session;
};

void TerminationProcessTest::initTestCase()
{
    // The case of a display that does not answer runs without it.
    m_session.start();
}

void TerminationProcessTest::signalWhileStartupFailureShows_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("signal");
    QTest::newRow("write-protected, SIGTERM") << Settings::WriteProtected << int(SIGTERM);
    QTest::newRow("write-protected, SIGHUP") << Settings::WriteProtected << int(SIGHUP);
    QTest::newRow("write-protected, SIGINT") << Settings::WriteProtected << int(SIGINT);
    // Read as a missing file (the defaults) and never written; opening it waited for a writer.
    QTest::newRow("FIFO, SIGTERM") << Settings::Fifo << int(SIGTERM);
    QTest::newRow("FIFO, SIGINT") << Settings::Fifo << int(SIGINT);
}

void TerminationProcessTest::signalWhileStartupFailureShows()
{
    KALVENTO_REQUIRE_X_SESSION(m_session);
    QFETCH(Settings, settings);
    QFETCH(int, signal);
    ProgramCopy program(savedSettings);
    QVERIFY(program.isValid());
    if (settings == Settings::WriteProtected) {
        QVERIFY(program.writeProtectSettings());
    } else {
        QVERIFY(QFile::remove(program.settingsPath()));
        QVERIFY(::mkfifo(QFile::encodeName(program.settingsPath()).constData(), 0644) == 0);
    }

    ProgramRun run(program.executable());
    QVERIFY(startOnDisplay(m_session, run));
    const ProgramWindows windows(m_session, run.pid());
    // Before the handset shows, the only large window of the program is the box; a signal from
    // here on is taken in the box's loop.
    QTRY_VERIFY_WITH_TIMEOUT(!windows.newLargeWindows({}).isEmpty(), ProgramWaits::Start);
    run.signal(signal);

    QVERIFY(run.endedInOrder());
    if (settings == Settings::WriteProtected)
        QCOMPARE(program.settings(), savedSettings);
    else
        QVERIFY(isFifo(program.settingsPath()));
}

void TerminationProcessTest::signalWhileExitFailureShowsOnScreen()
{
    KALVENTO_REQUIRE_X_SESSION(m_session);
    ProgramCopy program(savedSettings);
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    QVERIFY(startOnDisplay(m_session, run));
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

void TerminationProcessTest::signalWhileDisplayDoesNotAnswer_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TerminationProcessTest::signalWhileDisplayDoesNotAnswer()
{
    QFETCH(int, signal);
    SilentDisplay display;
    QVERIFY(display.isValid());
    ProgramCopy program(savedSettings);
    QVERIFY(program.isValid());
    ProgramRun run(program.executable());
    run.useDisplay(display.display());
    QVERIFY(run.start());
    // Connected: the program waits for the display's answer, before any window or event loop.
    QVERIFY(display.waitForGreeting(ProgramWaits::Start));
    run.signal(signal);

    QVERIFY(run.endedInOrder());
    QCOMPARE(program.settings(), savedSettings);
}

QTEST_GUILESS_MAIN(TerminationProcessTest)
#include "tst_termination_process.moc"
