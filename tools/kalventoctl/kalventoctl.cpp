#include "tools/kalventoctl/kalventoctl.h"

#include "control/copy_name.h"
#include "control/key_table.h"
#include "control/remote_command.h"
#include "control/remote_control_socket.h"
#include "tools/kalventoctl/ctl_command_line.h"
#include "tools/kalventoctl/ctl_failure.h"
#include "tools/kalventoctl/follow_line_format.h"
#include "tools/kalventoctl/follow_record.h"
#include "tools/kalventoctl/lircd_client.h"
#include "tools/kalventoctl/rig_follower.h"
#include "tools/kalventoctl/running_copies.h"
#include "tools/kalventoctl/termination_signals.h"
#include "tools/kalventoctl/terminal_text.h"
#include "kalvento_version.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <future>
#include <optional>
#include <variant>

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

// Such a word names no key: the key table says so as the program would.
void requireOneWord(const QStringList &keys)
{
    for (const QString &key : keys) {
        if (!isOneWord(key))
            throw CtlFailure(Reason::Refused, KeyTable::findSending(key).failure);
    }
}

// "0x1D" for a key's code, "-" for a key that sends none.
QString shownCode(const HandsetKey &key)
{
    return key.code ? u"0x"_s + u"%1"_s.arg(*key.code, 2, 16, QChar(u'0')).toUpper() : u"-"_s;
}

// The text after "<label> " in the data line that starts so; none without such a line.
std::optional<QString> dataField(const QStringList &data, QStringView label)
{
    const QString prefix = label.toString() + u' ';
    for (const QString &line : data) {
        if (line.startsWith(prefix))
            return line.sliced(prefix.size());
    }
    return std::nullopt;
}

// A field STATUS always answers.
QString statusField(const QStringList &data, QStringView label)
{
    if (std::optional<QString> field = dataField(data, label))
        return *std::move(field);
    throw CtlFailure(Reason::NotUnderstood, QString::fromLatin1(StatusRequest), data.join(u" / "));
}

// "<name> COMn open|closed <device>": what STATUS tells of a copy, on one line; the name that
// chose the copy where an older program's answer names none.
QByteArray statusLine(const QStringList &data, const QString &chosenRemote)
{
    const QString name = chosenRemote.isEmpty() ? statusField(data, u"name")
                                                : dataField(data, u"name").value_or(chosenRemote);
    const QString line = name + u' ' + statusField(data, u"port") + u' ' + statusField(data, u"state") + u' '
        + statusField(data, u"device");
    return TerminalText::escaped(line).toUtf8();
}

// The copy's name as JSON records carry it: none for the copy without a name.
QString namedRemote(const QStringList &state)
{
    const QString name = dataField(state, u"name").value_or(QString());
    return CopyName::sameRemote(name, CopyName::Unnamed) ? QString() : name;
}

// The one remote the program at the other end serves.
QString askRemote(LircdClient &program, const TerminationSignals *interruption = nullptr)
{
    const QStringList remotes = program.request(ListRequest, interruption);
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
        // Whatever the letters' case: no two copies have names that differ in case alone.
        if (const std::optional<RunningCopy> copy = RunningCopies::socketOf(chosen))
            return {copy->socketPath, CopyName::remoteOf(copy->name)};
        const QList<RunningCopy> running = RunningCopies::find(invocation.timeout);
        if (running.isEmpty())
            throw CtlFailure(Reason::NoCopyRunning, chosen);
        throw CtlFailure(Reason::CopyNotRunning, chosen, RunningCopies::shownNames(running));
    }
    const QList<RunningCopy> running = RunningCopies::find(invocation.timeout);
    if (running.isEmpty() && RunningCopies::socketOf(QString()))
        throw CtlFailure(Reason::LeftBehind, RemoteControlSocket::path());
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
        // One line, whatever an argument or the program's text quoted in it holds.
        const QByteArray reason = TerminalText::escaped(QString::fromUtf8(failure.what())).toUtf8();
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
        return status(invocation);
    case Command::Follow:
        return follow(invocation);
    case Command::List:
        return listCopies(invocation);
    }
}

void Kalventoctl::send(const CtlInvocation &invocation)
{
    requireOneWord(invocation.keys);
    const Copy copy = chosenCopy(invocation);
    // Following before the first frame leaves, a reply that comes at once is never missed.
    std::optional<LircdClient> follower;
    std::optional<FollowStream> stream;
    if (invocation.expect) {
        follower.emplace(copy.socketPath, invocation.timeout);
        stream.emplace(follower->follow());
    }
    LircdClient program(copy.socketPath, invocation.timeout);
    // A copy chosen by its name is sent keys for that name alone: should another copy answer at
    // its socket, it refuses them.
    const QString remote = copy.remote.isEmpty() ? askRemote(program) : copy.remote;
    if (invocation.delayMs)
        program.request("SET_DELAY " + QByteArray::number(*invocation.delayMs));
    // The count always goes with the keys: a last key given as a decimal code is then never
    // taken for the count.
    program.request("SEND_ONCE " + remote.toUtf8() + ' ' + invocation.keys.join(u' ').toUtf8()
                    + ' ' + QByteArray::number(invocation.count));
    if (follower)
        awaitReply(*follower, *stream, *invocation.expect, invocation.timeout, true);
}

void Kalventoctl::wait(const CtlInvocation &invocation)
{
    LircdClient follower(chosenCopy(invocation).socketPath, invocation.timeout);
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
            throw CtlFailure(Reason::NoReply, pattern, CtlFailure::seconds(timeout));
        const std::optional<QByteArray> line = follower.nextStreamLine();
        if (!line)
            throw CtlFailure(Reason::EndedWhileWaiting, pattern);
        const FollowRecord record = stream.parse(*line, QDateTime::currentMSecsSinceEpoch());
        sent = sent || record.kind == FollowRecord::Kind::Sent;
        if (sent && record.kind == FollowRecord::Kind::Received && expression.match(record.text).hasMatch())
            return writeLine(TerminalText::escaped(record.text).toUtf8());
    }
}

void Kalventoctl::hold(const CtlInvocation &invocation)
{
    requireOneWord(invocation.keys);
    // From before the key goes down: an interruption lets go of it before this process ends.
    TerminationSignals termination;
    const Copy copy = chosenCopy(invocation);
    std::optional<LircdClient> program(std::in_place, copy.socketPath, invocation.timeout);
    try {
        const QString remote = copy.remote.isEmpty() ? askRemote(*program, &termination) : copy.remote;
        const QByteArray key = remote.toUtf8() + ' ' + invocation.keys.front().toUtf8();
        // Its turn may come only after other clients' work: an interruption meanwhile leaves,
        // and the program drops the request of a client that has left.
        program->request("SEND_START " + key, &termination);
        const int interruption = termination.waitFor(invocation.holdFor);
        program->request("SEND_STOP " + key);
        if (interruption)
            TerminationSignals::endBy(interruption);
    } catch (const CtlFailure &failure) {
        if (failure.reason() != Reason::Interrupted)
            throw;
        program.reset();
        TerminationSignals::endBy(termination.waitFor(std::chrono::milliseconds(0)));
    }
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
    LircdClient(chosenCopy(invocation).socketPath, invocation.timeout).request(request);
}

void Kalventoctl::status(const CtlInvocation &invocation)
{
    const Copy copy = chosenCopy(invocation);
    const QStringList data = LircdClient(copy.socketPath, invocation.timeout).request(StatusRequest);
    writeLine(statusLine(data, copy.remote));
}

void Kalventoctl::listCopies(const CtlInvocation &invocation)
{
    // Every copy is asked at once: one that does not answer holds up none of the others.
    using Answer = std::variant<QStringList, CtlFailure>;
    const QList<RunningCopy> copies = RunningCopies::find(invocation.timeout);
    std::vector<std::future<Answer>> answers;
    for (const RunningCopy &copy : copies) {
        answers.push_back(std::async(std::launch::async, [path = copy.socketPath, &invocation]() -> Answer {
            try {
                return LircdClient(path, invocation.timeout).request(StatusRequest);
            } catch (const CtlFailure &failure) {
                return failure;
            }
        }));
    }
    std::optional<CtlFailure> silence;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const QString remote = CopyName::remoteOf(copies.at(i).name);
        const Answer answer = answers.at(std::size_t(i)).get();
        if (const auto *data = std::get_if<QStringList>(&answer)) {
            writeLine(statusLine(*data, remote));
            continue;
        }
        const CtlFailure &failure = std::get<CtlFailure>(answer);
        switch (failure.reason()) {
        case Reason::NotRunning:
        case Reason::LeftBehind:
        case Reason::ClosedEarly:
            // A copy that has ended since it was found runs no more: no line for it.
            break;
        case Reason::NotAnswering:
            writeLine(QByteArray(TerminalText::escaped(remote).toUtf8() + " not answering"));
            if (!silence)
                silence = failure;
            break;
        default:
            throw failure;
        }
    }
    if (silence)
        throw *silence;
}

void Kalventoctl::follow(const CtlInvocation &invocation)
{
    // The file first: a follower that cannot write has no business with the program.
    openOutput(invocation.outputFile);
    using Style = FollowLineFormat::Style;
    const Style style = invocation.json       ? Style::Json
                        : invocation.relative ? Style::SinceFirstLine
                                              : Style::TimeOfDay;
    if (invocation.all) {
        FollowLineFormat format(style, FollowLineFormat::Naming::EveryCopy);
        RigFollower(invocation.timeout).run([&](const FollowRecord &record, const QString &remote) {
            writeLine(format.format(record, remote));
        });
        return;
    }
    LircdClient program(chosenCopy(invocation).socketPath, invocation.timeout);
    const QStringList state = program.follow();
    FollowStream stream(state);
    FollowLineFormat format(style);
    const QString remote = namedRemote(state);
    // Until the program closes the connection (it ends), or a signal ends this process; every
    // line is out by then.
    while (const std::optional<QByteArray> line = program.nextStreamLine())
        writeLine(format.format(stream.parse(*line, QDateTime::currentMSecsSinceEpoch()), remote));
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
