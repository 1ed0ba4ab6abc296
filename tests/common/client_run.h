#pragma once
// Runs a client program (irsend, kalventoctl) to its end while this thread's event loop keeps
// running: the program under test may live in the test's own process and must go on serving it.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

struct ClientRun {
    bool finished = false;  // false: still running after ClientTimeout, and killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Generous: a client that does not end within this has hung.
inline constexpr std::chrono::seconds ClientTimeout{120};

ClientRun runClient(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Whether the test runs in continuous integration, where a missing tool is a failure.
bool runsInCi();
