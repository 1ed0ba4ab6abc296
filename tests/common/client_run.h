#pragma once
// Runs a client program (irsend, kalventoctl) to its end while this thread's event loop keeps
// running: the program under test may live in the test's own process and must go on serving it.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ClientRun {
    bool finished = false;  // false: still running after ProgramWaits::Client, and killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ClientRun runClient(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
