#pragma once
// The real program, the kalvento executable of this build, run as its users run it: a process of
// its own, started without arguments unless the test gives some ("--instance NAME", "--headless").
//
// ProgramCopy puts a copy of the executable into a temporary folder of its own, with the
// settings file beside it where the program finds it: settings of the test's choosing that no
// other run shares. ProgramRun starts an executable with the environment the caller gives it and,
// when asked, keeps its output for the caller to read.

#include <QByteArray>
#include <QByteArrayList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The executable the build made.
QString builtProgram();

// The lines the program itself writes to standard error ("kalvento: ..."), without what Qt's
// platform plugin says there.
QByteArrayList programLines(const QByteArray &said);

class ProgramCopy {
public:
    // settings: the contents of the kalvento.ini beside the copy; null for no file.
    explicit ProgramCopy(const QByteArray &settings = QByteArray());

    // The copy and its settings file are in place.
    bool isValid() const { return m_valid; }
    QString folder() const { return m_folder.path(); }
    QString executable() const;
    QString settingsPath() const;
    // The settings file as it is now; empty when there is none.
    QByteArray settings() const;
    // Takes the write permission away, as from a file the user may read but not change.
    bool writeProtectSettings() const;

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

class ProgramRun {
public:
    // launcher: a program and its arguments that start the executable in their place (setpriv to
    // run it as another user, for one); empty to start it directly.
    explicit ProgramRun(const QString &executable, const QStringList &launcher = {});
    ~ProgramRun();  // kills the program if it still runs
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // Before start(). The environment starts as the test's own, but for XDG_RUNTIME_DIR: each run
    // has a runtime folder of its own, so that the remote-control sockets of runs at the same
    // time, and of a program the user runs, never meet.
    void setEnvironmentVariable(const QString &name, const QString &value);
    void removeEnvironmentVariable(const QString &name);
    // On the X display given, as an X session starts it, whatever the test's own environment
    // names (another display, the offscreen platform, a Wayland display).
    void useDisplay(const QString &display);
    // On the Wayland display given (its socket's full path), natively, whatever the test's own
    // environment names.
    void useWaylandDisplay(const QString &socket);
    // The program's arguments; none unless set.
    void setArguments(const QStringList &arguments);
    // Keeps standard output and standard error for reading through process(); otherwise they go
    // to the test's own.
    void keepOutput();

    // Starts the program and waits until it runs; false when it cannot be started.
    bool start();

    QProcess &process() { return m_process; }
    // Reads standard error as it comes (see keepOutput) until the program has said something of
    // its own (programLines), or ended, or ProgramWaits::Start has passed; returns all it read.
    QByteArray waitForProgramLine();
    qint64 pid() const { return m_process.processId(); }
    void signal(int number) const;
    // The program ended by itself, in its own orderly way (exit code 0), within ProgramWaits::End.
    bool endedInOrder();

private:
    QString m_executable;
    QStringList m_launcher;
    QStringList m_arguments;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QTemporaryDir m_runtimeFolder;
    QProcess m_process;
};
