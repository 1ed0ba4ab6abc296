#pragma once
// What a test needs of the machine it runs on: a tool, a user, a pseudo-terminal. Where it is
// missing, the test says why and skips; in CI (the environment variable CI set) every test must
// run, so there a missing requirement is a failure.

#include <QStandardPaths>
#include <QString>
#include <QTest>

// Why the program cannot be run, e.g. "xdotool is missing (apt-get install xdotool)"; empty when
// it is on the PATH.
inline QString missingTool(const QString &program, const QString &package)
{
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return {};
    return program + QStringLiteral(" is missing (apt-get install ") + package + u')';
}

// Ends the test function unless condition holds: a skip with the reason, or in CI a failure.
#define KALVENTO_REQUIRE(condition, reason)                                                        \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                QFAIL(qPrintable(QString(reason) + QStringLiteral(" (CI runs every test)")));      \
            QSKIP(qPrintable(QString(reason)));                                                    \
        }                                                                                          \
    } while (false)
