#include "client_run.h"

#include "program_waits.h"

#include <QProcess>
#include <QTest>

ClientRun runClient(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ClientRun run;
    run.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                   ProgramWaits::Client);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    if (process.error() == QProcess::FailedToStart) {
        run.err = "cannot start " + program.toLocal8Bit() + ": " + process.errorString().toLocal8Bit();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
