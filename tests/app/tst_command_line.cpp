// The program's command line: "--version" and "--help" print and end with status 0 without a
// display, as Linux programs do; "--instance" takes a valid name only; any other argument is
// ignored and the program starts. Without a display and without "--headless" it ends at once,
// saying so in one line, unless the user has chosen a platform that needs none.

#include "app/display_presence.h"
#include "control/remote_control_socket.h"
#include "kalvento_version.h"
#include "program_run.h"
#include "program_waits.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

// Starts the built program as a child with DISPLAY and WAYLAND_DISPLAY removed, then checks its
// status, standard output and standard error; displayPresence is the one test that calls
// DisplayPresence::mayShow directly instead.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void otherArgumentsAreIgnored();
    void mistakesEndAtOnce_data();
    void mistakesEndAtOnce();
    void noDisplayIsSaidInOneLine_data();
    void noDisplayIsSaidInOneLine();
    void chosenPlatformIsRespected();
    void displayPresence_data();
    void displayPresence();
};

namespace {

// What --version prints, whole; it is compared exactly only in the rows that expect it.
const QByteArray Version = "kalvento " KALVENTO_VERSION "\n";
// The single line on standard error, with status 1, whenever the program would start but finds no
// display.
const QByteArray NoDisplay = "kalvento: there is no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                             "kalvento --headless serves without one\n";

// The program with no display to be had: started for real, it would fail on its platform.
void runWithoutDisplay(QProcess &process, const QStringList &arguments, const QString &platform = u"xcb"_s,
                       const QString &program = builtProgram())
{
    // The environment is copied at call time, so a variable set with qputenv just before the call,
    // as XDG_RUNTIME_DIR in chosenPlatformIsRespected, reaches the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    // An empty platform leaves QT_QPA_PLATFORM unset, as in the rows of noDisplayIsSaidInOneLine
    // that choose none.
    if (!platform.isEmpty())
        environment.insert(u"QT_QPA_PLATFORM"_s, platform);
    process.setProcessEnvironment(environment);
    // A program that starts here aborts, as Qt does without a platform: no core file for that.
    process.setChildProcessModifier([] {
        const rlimit none = {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    process.start(program, arguments);
}

} // namespace

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printedStart");  // how standard output begins

    QTest::newRow("--version") << QStringList{u"--version"_s} << Version;
    QTest::newRow("--help") << QStringList{u"--help"_s}
                            << QByteArray("Usage: kalvento [--instance NAME] [--headless] [--help | --version]\n");
    // --help comes first and decides, so only the start of its usage line is checked.
    QTest::newRow("the first decides") << QStringList{u"--help"_s, u"--version"_s}
                                       << QByteArray("Usage: kalvento");
    QTest::newRow("after an ignored argument") << QStringList{u"-x"_s, u"--version"_s} << Version;
    // The name "a b" alone would end with status 2, yet the --version after it still answers with
    // status 0 and the version line only.
    QTest::newRow("after a name that is not valid") << QStringList{u"--instance"_s, u"a b"_s, u"--version"_s} << Version;
}

void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printedStart);

    QProcess process;
    runWithoutDisplay(process, arguments);
    QVERIFY(process.waitForFinished(ProgramWaits::End));

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray printed = process.readAllStandardOutput();
    QVERIFY2(printed.startsWith(printedStart), printed.constData());
    // --version must print exactly one line; --help is checked only at its start.
    if (printedStart == Version)
        QCOMPARE(printed, Version);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestCommandLine::otherArgumentsAreIgnored()
{
    // Not an answer: the program starts, and without a display it cannot.
    QProcess process;
    // Near misses of the answered options: none is taken as --version or --help, so the program
    // tries to start.
    runWithoutDisplay(process, {u"--versions"_s, u"-h"_s, u"version"_s});
    QVERIFY(process.waitForFinished(ProgramWaits::End));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.readAllStandardError(), NoDisplay);
}

void TestCommandLine::mistakesEndAtOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");

    QTest::newRow("no name") << QStringList{u"--instance"_s}
                             << QByteArray("kalvento: --instance needs the copy's name: kalvento --instance NAME\n");
    QTest::newRow("a name with a slash") << QStringList{u"--instance"_s, u"rig/box3"_s}
                                         << QByteArray("kalvento: --instance: the copy's name \"rig/box3\" is not valid: "
                                                       "a name is 1 to 32 of A-Z a-z 0-9 . _ -, not starting with . or -\n");
    QTest::newRow("the unnamed copy's remote")
        << QStringList{u"--headless"_s, u"--instance=Kalvento"_s}
        << QByteArray("kalvento: --instance: the copy's name \"Kalvento\" is the remote of the copy without a "
                      "name; give it another\n");
    QTest::newRow("empty") << QStringList{u"--instance="_s}
                           << QByteArray("kalvento: --instance: the copy's name is empty: a name is 1 to 32 of "
                                         "A-Z a-z 0-9 . _ -, not starting with . or -\n");
}

void TestCommandLine::mistakesEndAtOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QProcess process;
    runWithoutDisplay(process, arguments);
    QVERIFY(process.waitForFinished(ProgramWaits::End));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Status 2 sets a mistake in the arguments apart from status 1, which means no display; the
    // message goes only to standard error.
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardError(), said);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::noDisplayIsSaidInOneLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; empty for unset

    QTest::newRow("no platform chosen") << QStringList() << QString();
    QTest::newRow("X11 chosen") << QStringList() << u"xcb"_s;
    QTest::newRow("X11 or Wayland chosen") << QStringList() << u"xcb;wayland"_s;
    QTest::newRow("an instance") << QStringList{u"--instance"_s, u"box3"_s} << QString();
    // The -platform argument wins over QT_QPA_PLATFORM: offscreen in the environment would need no
    // display, but the xcb named on the command line does.
    QTest::newRow("X11 chosen by argument") << QStringList{u"-platform"_s, u"xcb"_s} << u"offscreen"_s;
}

void TestCommandLine::noDisplayIsSaidInOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QProcess process;
    runWithoutDisplay(process, arguments, platform);
    QVERIFY(process.waitForFinished(ProgramWaits::End));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), NoDisplay);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::chosenPlatformIsRespected()
{
    // The offscreen platform needs no display: the program starts and serves.
    const ProgramCopy program;
    QVERIFY(program.isValid());
    const QTemporaryDir runtime;
    const QByteArray testsRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Set only around the start, since runWithoutDisplay copies the environment at that moment;
    // the test's own value is put back right after.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QProcess process;
    runWithoutDisplay(process, {u"--instance"_s, u"box9"_s}, u"offscreen"_s, program.executable());
    qputenv("XDG_RUNTIME_DIR", testsRuntime);
    // The remote control socket under the temporary runtime directory; once it exists, the program
    // has got through its start-up.
    const QString socket = runtime.path() + u"/kalvento/lircd-box9"_s;
    // Waiting stops as soon as the socket exists or the program has ended, so a program that quit
    // early fails on the next check instead of waiting out the time.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket) || process.state() == QProcess::NotRunning,
                             ProgramWaits::Start);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(ProgramWaits::End));
    QCOMPARE(process.exitCode(), 0);
    // The offscreen platform must not lead to the no-display line.
    QVERIFY(!process.readAllStandardError().contains("no display"));
}

void TestCommandLine::displayPresence_data()
{
    QTest::addColumn<QString>("platforms");
    QTest::addColumn<QString>("x11");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<bool>("mayShow");

    // Columns are QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY; empty stands for unset.
    QTest::newRow("nothing") << QString() << QString() << QString() << false;
    QTest::newRow("X11") << QString() << u":0"_s << QString() << true;
    QTest::newRow("Wayland") << QString() << QString() << u"wayland-0"_s << true;
    // A named platform counts only its own display: Wayland being there does not help xcb.
    QTest::newRow("xcb without X11") << u"xcb"_s << QString() << u"wayland-0"_s << false;
    // Options after the colon do not change which display the platform needs.
    QTest::newRow("xcb with options") << u"xcb:nograb"_s << u":1"_s << QString() << true;
    QTest::newRow("wayland-egl without Wayland") << u"wayland-egl"_s << u":0"_s << QString() << false;
    // In a semicolon list, one platform whose display is there is enough.
    QTest::newRow("either, Wayland there") << u"xcb;wayland"_s << QString() << u"w"_s << true;
    // offscreen and vnc may show with neither variable set.
    QTest::newRow("offscreen") << u"offscreen"_s << QString() << QString() << true;
    QTest::newRow("vnc") << u"vnc"_s << QString() << QString() << true;
}

void TestCommandLine::displayPresence()
{
    QFETCH(QString, platforms);
    QFETCH(QString, x11);
    QFETCH(QString, wayland);
    QFETCH(bool, mayShow);
    QCOMPARE(DisplayPresence::mayShow({platforms, x11, wayland}), mayShow);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
