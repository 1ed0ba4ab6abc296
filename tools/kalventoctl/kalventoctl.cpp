#include "tools/kalventoctl/kalventoctl.h"

#include "control/key_table.h"
#include "control/remote_command.h"
#include "control/remote_control_socket.h"
#include "tools/kalventoctl/ctl_command_line.h"
#include "tools/kalventoctl/ctl_failure.h"
#include "tools/kalventoctl/follow_line_format.h"
#include "tools/kalventoctl/follow_record.h"
#include "tools/kalventoctl/lircd_client.h"
#include "tools/kalventoctl/termination_signals.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using Command = CtlInvocation::Command;
using Reason = CtlFailure::Reason;

constexpr char StatusRequest[] = "STATUS";

// A key goes to the program as one word of its request: a name or code with a space or a line
// break in it would split into other words, or other requests.
bool isOneWord(const QString &key)
{
    return !key.isEmpty()
        && std::none_of(key.begin(), key.end(), [](QChar c) { return c <= u' ' || c == u'\x7f'; });
}

void requireOneWord(const QStringList &keys)
{
    // Such a word names no key: the key table says so as the program would.
    for (const QString &key : keys) {
        if (!isOneWord(key))
            throw CtlFailure(Reason::Refused, KeyTable::findSending(key).failure);
    }
}

QByteArray seconds(std::chrono::milliseconds duration)
{
    return QByteArray::number(double(duration.count()) / 1000.0, 'g', 10);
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

} // namespace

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
    case Command::Wait:
        return wait(invocation);
    case Command::Hold:
        return hold(invocation);
    case Command::Keys:
        return listKeys();
    case Command::PortOpen:
    case Command::PortClose:
    case Command::PortSelect:
        return port(invocation);
    case Command::Status:
        return status();
    case Command::Follow:
        return follow(invocation);
    }
}

void Kalventoctl::send(const CtlInvocation &invocation)
{
    requireOneWord(invocation.keys);
    // Following before the first frame leaves, a reply that comes at once is never missed.
    std::optional<LircdClient> follower;
    std::optional<FollowStream> stream;
    if (invocation.expect) {
        follower.emplace(RemoteControlSocket::path());
        stream.emplace(follower->follow());
    }
    LircdClient program(RemoteControlSocket::path());
    if (invocation.delayMs)
        program.request("SET_DELAY " + QByteArray::number(*invocation.delayMs));
    // The count always goes with the keys: a last key given as a decimal code is then never
    // taken for the count.
    program.request("SEND_ONCE " + RemoteName.toUtf8() + ' ' + invocation.keys.join(u' ').toUtf8()
                    + ' ' + QByteArray::number(invocation.count));
    if (follower)
        awaitReply(*follower, *stream, *invocation.expect, invocation.timeout, true);
}

void Kalventoctl::wait(const CtlInvocation &invocation)
{
    LircdClient follower(RemoteControlSocket::path());
    FollowStream stream(follower.follow());
    awaitReply(follower, stream, *invocation.expect, invocation.timeout, false);
}

void Kalventoctl::awaitReply(LircdClient &follower, FollowStream &stream, const QString &pattern,
                             std::chrono::milliseconds timeout, bool afterSent)
{
    const QRegularExpression expression(pattern);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool sent = !afterSent;
    for (;;) {
        if (!follower.waitForStreamLine(deadline))
            throw CtlFailure(Reason::NoReply, pattern, QString::fromLatin1(seconds(timeout)));
        const std::optional<QByteArray> line = follower.nextStreamLine();
        if (!line)
            throw CtlFailure(Reason::EndedWhileWaiting, pattern);
        const FollowRecord record = stream.parse(*line, QDateTime::currentMSecsSinceEpoch());
        sent = sent || record.kind == FollowRecord::Kind::Sent;
        if (sent && record.kind == FollowRecord::Kind::Received && expression.match(record.text).hasMatch())
            return writeLine(record.text.toUtf8());
    }
}

void Kalventoctl::hold(const CtlInvocation &invocation)
{
    requireOneWord(invocation.keys);
    const QByteArray key = RemoteName.toUtf8() + ' ' + invocation.keys.front().toUtf8();
    // From before the key goes down: an interruption lets go of it before this process ends.
    TerminationSignals termination;
    LircdClient program(RemoteControlSocket::path());
    program.request("SEND_START " + key);
    const int interruption = termination.waitFor(invocation.holdFor);
    program.request("SEND_STOP " + key);
    if (interruption)
        TerminationSignals::endBy(interruption);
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
    LircdClient(RemoteControlSocket::path()).request(request);
}

void Kalventoctl::status()
{
    const QStringList data = LircdClient(RemoteControlSocket::path()).request(StatusRequest);
    const QString line = statusField(data, u"port") + u' ' + statusField(data, u"state") + u' '
        + statusField(data, u"device");
    writeLine(line.toUtf8());
}

void Kalventoctl::follow(const CtlInvocation &invocation)
{
    // The file first: a follower that cannot write has no business with the program.
    openOutput(invocation.outputFile);
    LircdClient program(RemoteControlSocket::path());
    FollowStream stream(program.follow());
    using Style = FollowLineFormat::Style;
    FollowLineFormat format(invocation.json       ? Style::Json
                            : invocation.relative ? Style::SinceFirstLine
                                                  : Style::TimeOfDay);
    // Until the program closes the connection (it ends), or a signal ends this process; every
    // line is out by then.
    while (const std::optional<QByteArray> line = program.nextStreamLine())
        writeLine(format.format(stream.parse(*line, QDateTime::currentMSecsSinceEpoch())));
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
