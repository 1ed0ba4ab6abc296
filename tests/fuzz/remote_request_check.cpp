/*
 * Checks arbitrary client bytes line by line: each line is parsed with parseRemoteCommand,
 * commandFault holds the command to its kind's bounds, and only if it passes is the lircd reply
 * built for it read back by packetFault. The first failing line ends the check, and the message
 * names the fault and the escaped line.
 */
#include "remote_request_check.h"

#include "control/key_table.h"
#include "control/lircd_reply.h"
#include "control/remote_command.h"
#include "control/remote_control_connection.h"

#include <QByteArray>
#include <QList>

using namespace Qt::StringLiterals;

namespace {

using Kind = RemoteCommand::Kind;

// Empty when the command keeps its kind's bounds: SEND_ONCE needs keys, a count from 1 to MaxCount
// and a nonzero code on each key; LIST needs exactly one non-null key; Invalid needs a reason.
// Other kinds pass unchecked.
QString commandFault(const RemoteCommand &command)
{
    switch (command.kind) {
    case Kind::SendOnce:
        if (command.keys.isEmpty() || command.count < 1 || command.count > RemoteCommand::MaxCount)
            return u"SEND_ONCE of %1 keys, each %2 times"_s.arg(command.keys.size()).arg(command.count);
        for (const HandsetKey *key : command.keys) {
            if (!key || !key->code)
                return u"SEND_ONCE of a key that sends nothing"_s;
        }
        return {};
    case Kind::ListKey:
        return command.keys.size() == 1 && command.keys.front() ? QString() : u"LIST of no key"_s;
    case Kind::SetDelay:
        return command.number >= 0 && command.number <= RemoteCommand::MaxDelayMs
            ? QString() : u"a delay of %1 ms"_s.arg(command.number);
    case Kind::PortSelect:
        return command.number >= 1 && command.number <= 4 ? QString() : u"port %1"_s.arg(command.number);
    case Kind::Invalid:
        return command.failure.isEmpty() ? u"a refusal without a reason"_s : QString();
    default:
        return {};
    }
}

// The packet must read back as BEGIN, one line for the request, the outcome, its data, END.
QString packetFault(const QByteArray &packet, bool success)
{
    if (!packet.endsWith('\n'))
        return u"a packet without its last line end"_s;
    // With data, the lines are BEGIN, request, outcome, DATA, count, the data lines, END, so size
    // minus 5 is the count plus one: one data line gives 7 lines, dataLines 2, and lines[4] must
    // read 1. Exactly four lines means no data section.
    const QList<QByteArray> lines = packet.chopped(1).split('\n');
    const qsizetype dataLines = lines.size() - 5;
    const bool framed = lines.size() >= 4 && lines[0] == "BEGIN" && lines.back() == "END"
        && lines[2] == (success ? "SUCCESS" : "ERROR")
        && (lines.size() == 4 || (lines[3] == "DATA" && lines[4].toLongLong() == dataLines - 1));
    if (!framed)
        return u"a packet that does not read back: %1"_s.arg(QString::fromUtf8(packet.toPercentEncoding()));
    // A raw LF in the request line would already have broken the framing; here the other control
    // bytes below 0x20, tab excepted, and DEL are refused.
    for (const char byte : lines[1]) {
        if ((static_cast<unsigned char>(byte) < 0x20 && byte != '\t') || byte == 0x7f)
            return u"a control byte shown as it is"_s;
    }
    return {};
}

} // namespace

QString remoteRequestFault(QByteArrayView input)
{
    // A last line without LF is still checked; empty input passes.
    for (QByteArrayView rest = input; !rest.isEmpty();) {
        const qsizetype lineEnd = rest.indexOf('\n');
        QByteArrayView line = lineEnd >= 0 ? rest.first(lineEnd) : rest;
        rest = lineEnd >= 0 ? rest.sliced(lineEnd + 1) : QByteArrayView();
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > RemoteControlConnection::MaxLineLength)
            continue;  // refused before it is parsed

        const RemoteCommand command = parseRemoteCommand(QString::fromUtf8(line));
        QString fault = commandFault(command);
        if (fault.isEmpty()) {
            // Blank and Invalid lines get a failure reply with the command's reason. Every other
            // kind gets a success with one data line, so the DATA section is read back too.
            const bool refused = command.kind == Kind::Invalid || command.kind == Kind::Blank;
            fault = packetFault(refused ? LircdReply::failure(line, command.failure)
                                        : LircdReply::success(line, {u"data"_s}),
                                !refused);
        }
        if (!fault.isEmpty())
            return u"%1, for the line \"%2\""_s.arg(fault, QString::fromUtf8(LircdReply::escaped(line)));
    }
    return {};
}
