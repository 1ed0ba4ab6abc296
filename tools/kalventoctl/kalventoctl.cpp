#include "tools/kalventoctl/kalventoctl.h"

#include "control/copy_name.h"
#include "control/key_table.h"
#include "control/remote_command.h"
#include "control/remote_control_socket.h"
#include "tools/kalventoctl/ctl_command_line.h"
#include "tools/kalventoctl/ctl_failure.h"
#include "tools/kalventoctl/follow_line_format.h"
#include "tools/kalventoctl/lircd_client.h"
#include "tools/kalventoctl/running_copies.h"
#include "kalvento_version.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using Command = CtlInvocation::Command;
using Reason = CtlFailure::Reason;

constexpr char StatusRequest[] = "STATUS";
constexpr char ListRequest[] = "LIST";

// A key goes to the program as one word of its request: a name or code with a space or a line
// break in it would split into other words, or other requests.
bool isOneWord(const QString &key)
{
    return !key.isEmpty()
        && std::none_of(key.begin(), key.end(), [](QChar c) { return c <= u' ' || c == u'\x7f'; });
}

// "0x1D" for a key's code, "-" for a key that sends none.
QString shownCode(const HandsetKey &key)
{
    return key.code ? u"0x"_s + u"%1"_s.arg(*key.code, 2, 16, QChar(u'0')).toUpper() : u"-"_s;
}

// The text after "<label> " in the data line that starts so.
QString statusField(const QStringList &data, QStringView label)
{
    const QString prefix = label.toString() + u' ';
    for (const QString &line : data) {
        if (line.startsWith(prefix))
            return line.sliced(prefix.size());
    }
    throw CtlFailure(Reason::NotUnderstood, QString::fromLatin1(StatusRequest), data.join(u" / "));
}

// "<name> COMn open|closed <device>": what STATUS tells of a copy, on one line; the name that
// chose the copy where an older program's answer names none.
QString statusLine(const QStringList &data, const QString &chosenRemote)
{
    const bool named = std::any_of(data.begin(), data.end(), [](const QString &line) { return line.startsWith(u"name "); });
    const QString name = named || chosenRemote.isEmpty() ? statusField(data, u"name") : chosenRemote;
    return name + u' ' + statusField(data, u"port") + u' ' + statusField(data, u"state") + u' '
        + statusField(data, u"device");
}

// The one remote the program at the other end serves.
QString askRemote(LircdClient &program)
{
    const QStringList remotes = program.request(ListRequest);
    if (remotes.size() != 1)
        throw CtlFailure(Reason::NotUnderstood, QString::fromLatin1(ListRequest), remotes.join(u" / "));
    return remotes.front();
}

} // namespace

Kalventoctl::Copy Kalventoctl::chosenCopy(const CtlInvocation &invocation)
{
    const QString &chosen = invocation.copy;
    if (chosen.contains(u'/'))
        return {chosen, {}};
    if (!chosen.isEmpty()) {
        // "kalvento" is how lists name the copy without a name.
        const QString name = CopyName::sameRemote(chosen, CopyName::Unnamed) ? QString() : chosen;
        return {RemoteControlSocket::path(name), CopyName::remoteOf(name)};
    }
    const QList<RunningCopy> running = RunningCopies::find();
    if (running.isEmpty())
        throw CtlFailure(Reason::NotRunning, RemoteControlSocket::path());
    if (running.size() > 1)
        throw CtlFailure(Reason::SeveralRunning, RunningCopies::shownNames(running));
    return {running.front().socketPath, CopyName::remoteOf(running.front().name)};
}

int Kalventoctl::run(const QStringList &arguments)
{
    try {
        openOutput({});
        execute(CtlCommandLine::parse(arguments));
        return 0;
    } catch (const CtlFailure &failure) {
        // One line, whatever an argument quoted in it holds.
        QByteArray reason = failure.what();
        reason.replace('\n', ' ').replace('\r', ' ');
        std::fprintf(stderr, "kalventoctl: %s\n", reason.constData());
        if (failure.isUsageError())
            std::fputs(CtlCommandLine::usage().toUtf8().constData(), stderr);
        return failure.exitStatus();
    }
}

void Kalventoctl::execute(const CtlInvocation &invocation)
{
    switch (invocation.command) {
    case Command::Help:
        return write(CtlCommandLine::help().toUtf8());
    case Command::Version:
        return writeLine("kalventoctl " KALVENTO_VERSION);
    case Command::Send:
        return send(invocation);
    case Command::Keys:
        return listKeys();
    case Command::PortOpen:
    case Command::PortClose:
    case Command::PortSelect:
        return port(invocation);
    case Command::Status:
        return status(invocation);
    case Command::Follow:
        return follow(invocation);
    case Command::List:
        return listCopies();
    }
}

void Kalventoctl::send(const CtlInvocation &invocation)
{
    // Such a word names no key: the key table says so as the program would.
    for (const QString &key : invocation.keys) {
        if (!isOneWord(key))
            throw CtlFailure(Reason::Refused, KeyTable::findSending(key).failure);
    }
    const Copy copy = chosenCopy(invocation);
    LircdClient program(copy.socketPath);
    // A copy chosen by its name is sent keys for that name alone: should another copy answer at
    // its socket, it refuses them.
    const QString remote = copy.remote.isEmpty() ? askRemote(program) : copy.remote;
    if (invocation.delayMs)
        program.request("SET_DELAY " + QByteArray::number(*invocation.delayMs));
    // The count always goes with the keys: a last key given as a decimal code is then never
    // taken for the count.
    program.request("SEND_ONCE " + remote.toUtf8() + ' ' + invocation.keys.join(u' ').toUtf8()
                    + ' ' + QByteArray::number(invocation.count));
}

void Kalventoctl::listKeys()
{
    const auto keys = KeyTable::keys();
    const auto byNameLength = [](const HandsetKey &a, const HandsetKey &b) {
        return a.name.size() < b.name.size();
    };
    const auto longest = std::max_element(keys.begin(), keys.end(), byNameLength);
    for (const HandsetKey &key : keys) {
        const QString line = key.name.toString().leftJustified(longest->name.size() + 2)
            + shownCode(key).leftJustified(6) + key.legend.toString();
        writeLine(line.toUtf8());
    }
}

void Kalventoctl::port(const CtlInvocation &invocation)
{
    QByteArray request = "PORT ";
    if (invocation.command == Command::PortOpen)
        request += "OPEN";
    else if (invocation.command == Command::PortClose)
        request += "CLOSE";
    else
        request += "SELECT " + QByteArray::number(invocation.port);
    LircdClient(chosenCopy(invocation).socketPath).request(request);
}

void Kalventoctl::status(const CtlInvocation &invocation)
{
    const Copy copy = chosenCopy(invocation);
    const QStringList data = LircdClient(copy.socketPath).request(StatusRequest);
    writeLine(statusLine(data, copy.remote).toUtf8());
}

void Kalventoctl::listCopies()
{
    for (const RunningCopy &copy : RunningCopies::find()) {
        QStringList data;
        try {
            data = LircdClient(copy.socketPath).request(StatusRequest);
        } catch (const CtlFailure &failure) {
            // A copy that has ended since it was found runs no more: no line for it.
            if (failure.reason() == Reason::NotRunning || failure.reason() == Reason::ClosedEarly)
                continue;
            throw;
        }
        writeLine(statusLine(data, CopyName::remoteOf(copy.name)).toUtf8());
    }
}

void Kalventoctl::follow(const CtlInvocation &invocation)
{
    // The file first: a follower that cannot write has no business with the program.
    openOutput(invocation.outputFile);
    LircdClient program(chosenCopy(invocation).socketPath);
    program.follow();
    FollowLineFormat format(invocation.relative ? FollowLineFormat::Clock::SinceFirstLine
                                                : FollowLineFormat::Clock::TimeOfDay);
    // Until the program closes the connection (it ends), or a signal ends this process; every
    // line is out by then.
    while (const std::optional<QByteArray> line = program.nextStreamLine())
        writeLine(format.format(*line, QDateTime::currentMSecsSinceEpoch()));
}

void Kalventoctl::openOutput(const QString &file)
{
    m_output.close();
    if (file.isEmpty()) {
        m_outputName = u"standard output"_s;
        if (!m_output.open(stdout, QIODevice::WriteOnly))
            throw CtlFailure(Reason::Output, m_outputName, m_output.errorString());
        return;
    }
    m_output.setFileName(file);
    m_outputName = file;
    if (!m_output.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        throw CtlFailure(Reason::Output, m_outputName, m_output.errorString());
}

void Kalventoctl::writeLine(QByteArrayView line)
{
    write(QByteArray(line.toByteArray() + '\n'));
}

void Kalventoctl::write(QByteArrayView text)
{
    if (m_output.write(text.data(), text.size()) != text.size() || !m_output.flush())
        throw CtlFailure(Reason::Output, m_outputName, m_output.errorString());
}
