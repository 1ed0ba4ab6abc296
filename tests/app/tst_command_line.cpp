// The program's command line: "--version" and "--help" print and end with status 0 without a
// display, as Linux programs do; any other argument is ignored and the program starts.

#include "kalvento_version.h"
#include "program_run.h"
#include "program_waits.h"

#include <QProcess>
#include <QTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void otherArgumentsAreIgnored();
};

namespace {

const QByteArray Version = "kalvento " KALVENTO_VERSION "\n";

// The program with no display to be had: started for real, it would fail on its platform.
void runWithoutDisplay(QProcess &process, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
        environment.remove(name);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    process.setProcessEnvironment(environment);
    // A program that starts here aborts, as Qt does without a platform: no core file for that.
    process.setChildProcessModifier([] {
        const rlimit none = {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    process.start(builtProgram(), arguments);
}

} // namespace

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printedStart");  // how standard output begins

    QTest::newRow("--version") << QStringList{u"--version"_s} << Version;
    QTest::newRow("--help") << QStringList{u"--help"_s} << QByteArray("Usage: kalvento [--help | --version]\n");
    QTest::newRow("the first decides") << QStringList{u"--help"_s, u"--version"_s}
                                       << QByteArray("Usage: kalvento");
    QTest::newRow("after an ignored argument") << QStringList{u"-x"_s, u"--version"_s} << Version;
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
    if (printedStart == Version)
        QCOMPARE(printed, Version);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestCommandLine::otherArgumentsAreIgnored()
{
    // Not an answer: the program starts, and without a display it cannot.
    QProcess process;
    runWithoutDisplay(process, {u"--versions"_s, u"-h"_s, u"version"_s});
    QVERIFY(process.waitForFinished(ProgramWaits::End));
    QVERIFY(process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
