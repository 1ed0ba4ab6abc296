#include "program_run.h"

#include "program_waits.h"

#include <QFile>
#include <QtCore/qtestsupport_core.h>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

QString builtProgram()
{
    return QStringLiteral(KALVENTO_EXE);
}

QByteArrayList programLines(const QByteArray &said)
{
    QByteArrayList lines;
    for (const QByteArray &line : said.split('\n')) {
        if (line.startsWith("kalvento: "))
            lines.append(line);
    }
    return lines;
}

ProgramCopy::ProgramCopy(const QByteArray &settings)
{
    m_valid = m_folder.isValid() && QFile::copy(builtProgram(), executable());
    if (m_valid && !settings.isNull()) {
        QFile file(settingsPath());
        m_valid = file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size();
    }
}

QString ProgramCopy::executable() const
{
    return m_folder.filePath(u"kalvento"_s);
}

QString ProgramCopy::settingsPath() const
{
    return m_folder.filePath(u"kalvento.ini"_s);
}

QByteArray ProgramCopy::settings() const
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ProgramCopy::writeProtectSettings() const
{
    return QFile::setPermissions(settingsPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

ProgramRun::ProgramRun(const QString &executable, const QStringList &launcher)
    : m_executable(executable)
    , m_launcher(launcher)
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Open to all, with the sticky bit, as /tmp is: a launcher may run the program as another
    // user, and the program makes its own private folder in it.
    ::chmod(QFile::encodeName(m_runtimeFolder.path()).constData(), 01777);
    m_environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtimeFolder.path());
}

ProgramRun::~ProgramRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void ProgramRun::setEnvironmentVariable(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
}

void ProgramRun::removeEnvironmentVariable(const QString &name)
{
    m_environment.remove(name);
}

void ProgramRun::useDisplay(const QString &display)
{
    // As a desktop session starts it: the program chooses its platform itself.
    setEnvironmentVariable(u"DISPLAY"_s, display);
    removeEnvironmentVariable(u"QT_QPA_PLATFORM"_s);
    removeEnvironmentVariable(u"WAYLAND_DISPLAY"_s);
}

void ProgramRun::useWaylandDisplay(const QString &socket)
{
    removeEnvironmentVariable(u"DISPLAY"_s);
    setEnvironmentVariable(u"WAYLAND_DISPLAY"_s, socket);
    setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
}

void ProgramRun::setArguments(const QStringList &arguments)
{
    m_arguments = arguments;
}

void ProgramRun::keepOutput()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

bool ProgramRun::start()
{
    m_process.setProcessEnvironment(m_environment);
    if (m_launcher.isEmpty())
        m_process.start(m_executable, m_arguments);
    else
        m_process.start(m_launcher.first(), m_launcher.sliced(1) + QStringList{m_executable} + m_arguments);
    return m_process.waitForStarted(ProgramWaits::Start);
}

QByteArray ProgramRun::waitForProgramLine()
{
    QByteArray said;
    // The caller judges what was said; a wait that ran out leaves nothing of the program's.
    static_cast<void>(QTest::qWaitFor([&] {
        said += m_process.readAllStandardError();
        return !programLines(said).isEmpty() || m_process.state() == QProcess::NotRunning;
    }, ProgramWaits::Start));
    return said;
}

void ProgramRun::signal(int number) const
{
    // A program that has ended has no pid, and kill(0) would signal the test's own process group.
    if (const qint64 running = pid(); running > 0)
        ::kill(pid_t(running), number);
}

bool ProgramRun::endedInOrder()
{
    // A wait that let events run (for a line, a datagram) may have seen the end already, and
    // waitForFinished() says false for a process that has finished before it is called.
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ProgramWaits::End);
    return ended && m_process.error() != QProcess::FailedToStart && m_process.exitStatus() == QProcess::NormalExit
           && m_process.exitCode() == 0;
}
