/*
 * Parses one line of the remote-control protocol into a RemoteCommand. parseRemoteCommand splits
 * the line on runs of spaces and tabs and matches the first word as a directive, ignoring ASCII
 * case. It then hands the words to a helper for that directive, which checks the argument count,
 * the remote name against the one served, numbers and keys. Any failure gives kind Invalid with a
 * one-line message, and an empty line gives Blank.
 */
#include "control/remote_command.h"

#include "control/ascii_text.h"
#include "control/copy_name.h"
#include "control/decimal_number.h"
#include "control/handset_ports.h"
#include "control/key_table.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Kind = RemoteCommand::Kind;

RemoteCommand refused(const QString &failure)
{
    RemoteCommand command;
    command.kind = Kind::Invalid;
    command.failure = failure;
    return command;
}

RemoteCommand ofKind(Kind kind)
{
    RemoteCommand command;
    command.kind = kind;
    return command;
}

// A decimal number within 0 to max; none when the word is anything else.
std::optional<int> boundedNumber(QStringView word, int max)
{
    return DecimalNumber::bounded(word, 0, max);
}

bool is(QStringView word, QStringView keyword)
{
    return AsciiText::equalsIgnoringCase(word, keyword);
}


// Returns a message when CopyName::sameRemote does not match the names; none when it does.
std::optional<QString> remoteFailure(QStringView remote, QStringView served)
{
    if (CopyName::sameRemote(remote, served))
        return std::nullopt;
    return u"Unknown remote %1: the remote is %2"_s.arg(AsciiText::quoted(remote), served);
}

RemoteCommand sendOnce(QList<QStringView> words, QStringView served)
{
    if (words.size() < 3)
        return refused(u"SEND_ONCE needs the remote and at least one key: SEND_ONCE %1 KEY_OK"_s
                           .arg(served));
    if (const auto failure = remoteFailure(words[1], served))
        return refused(*failure);

    RemoteCommand command = ofKind(Kind::SendOnce);
    QList<QStringView> keys = words.sliced(2);
    // The last word is a count only if it is all digits and follows at least one key. "SEND_ONCE
    // tv KEY_OK 3" sends KEY_OK with count 3, while in "SEND_ONCE tv 5" the 5 is looked up as a
    // key.
    if (keys.size() > 1 && DecimalNumber::isDigits(keys.last())) {
        const auto count = boundedNumber(keys.last(), RemoteCommand::MaxCount);
        // All digits but above MaxCount is refused rather than read as a key.
        if (!count)
            return refused(u"The count must be 0 to %1, not %2"_s.arg(RemoteCommand::MaxCount)
                               .arg(keys.last()));  // decimal digits only
        // As lircd does, a count of 0 still sends the key once.
        command.count = std::max(*count, 1);
        keys.removeLast();
    }
    // Keys are looked up in order, and the first unknown one refuses the whole command.
    for (QStringView word : keys) {
        const KeyTable::Lookup found = KeyTable::findSending(word);
        if (!found.key)
            return refused(found.failure);
        command.keys.append(found.key);
    }
    return command;
}

// SEND_START and SEND_STOP: the remote and one key.
RemoteCommand holding(QList<QStringView> words, QStringView directive, Kind kind, QStringView served)
{
    if (words.size() != 3)
        return refused(u"%1 takes the remote and one key: %1 %2 KEY_OK"_s.arg(directive, served));
    if (const auto failure = remoteFailure(words[1], served))
        return refused(*failure);
    const KeyTable::Lookup found = KeyTable::findSending(words[2]);
    if (!found.key)
        return refused(found.failure);
    // Only SEND_START requires a key that repeats when held; SEND_STOP accepts any sending key.
    if (kind == Kind::SendStart && !KeyTable::repeatsWhenHeld(*found.key))
        return refused(u"%1 cannot be held: send it with SEND_ONCE"_s.arg(found.key->name));
    RemoteCommand command = ofKind(kind);
    command.keys.append(found.key);
    return command;
}

RemoteCommand list(QList<QStringView> words, QStringView served)
{
    // No argument lists the remotes, the remote alone lists its keys, and the remote with a key
    // lists that key.
    if (words.size() == 1)
        return ofKind(Kind::ListRemotes);
    if (const auto failure = remoteFailure(words[1], served))
        return refused(*failure);
    if (words.size() == 2)
        return ofKind(Kind::ListKeys);
    if (words.size() > 3)
        return refused(u"LIST takes at most a remote and a key"_s);
    const KeyTable::Lookup found = KeyTable::findSending(words[2]);
    if (!found.key)
        return refused(found.failure);
    RemoteCommand command = ofKind(Kind::ListKey);
    command.keys.append(found.key);
    return command;
}

RemoteCommand setDelay(QList<QStringView> words)
{
    // Exactly one argument within 0 to MaxDelayMs; anything else is refused.
    const auto delay = words.size() == 2 ? boundedNumber(words[1], RemoteCommand::MaxDelayMs)
                                         : std::nullopt;
    if (!delay)
        return refused(u"SET_DELAY takes the milliseconds between frames, 0 to %1"_s
                           .arg(RemoteCommand::MaxDelayMs));
    RemoteCommand command = ofKind(Kind::SetDelay);
    command.number = *delay;
    return command;
}

RemoteCommand port(QList<QStringView> words)
{
    // value returns an empty view when the word is missing, so the comparisons below need no size
    // check.
    const QStringView action = words.value(1);
    if (words.size() == 2 && is(action, u"OPEN"))
        return ofKind(Kind::PortOpen);
    if (words.size() == 2 && is(action, u"CLOSE"))
        return ofKind(Kind::PortClose);
    if (words.size() == 3 && is(action, u"SELECT")) {
        // The number must both be within 0 to HandsetPorts::Last and pass HandsetPorts::isPort.
        const auto number = boundedNumber(words[2], HandsetPorts::Last);
        if (number && HandsetPorts::isPort(*number)) {
            RemoteCommand command = ofKind(Kind::PortSelect);
            command.number = *number;
            return command;
        }
    }
    return refused(u"PORT takes OPEN, CLOSE or SELECT with a port from 1 to 4"_s);
}

RemoteCommand withoutArguments(QList<QStringView> words, QStringView directive, Kind kind)
{
    if (words.size() > 1)
        return refused(u"%1 takes no arguments"_s.arg(directive));
    return ofKind(kind);
}

} // namespace

RemoteCommand parseRemoteCommand(QStringView line, QStringView remote)
{
    // Static, so the expression is compiled once.
    static const QRegularExpression separators(u"[ \t]+"_s);
    // SkipEmptyParts drops the empty words that surrounding whitespace would give: "  LIST  tv "
    // becomes LIST and tv.
    const QList<QStringView> words = line.split(separators, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return ofKind(Kind::Blank);

    const QStringView directive = words[0];
    if (is(directive, u"SEND_ONCE"))
        return sendOnce(words, remote);
    if (is(directive, u"SEND_START"))
        return holding(words, u"SEND_START", Kind::SendStart, remote);
    if (is(directive, u"SEND_STOP"))
        return holding(words, u"SEND_STOP", Kind::SendStop, remote);
    if (is(directive, u"LIST"))
        return list(words, remote);
    if (is(directive, u"VERSION"))
        return withoutArguments(words, u"VERSION", Kind::Version);
    if (is(directive, u"SET_DELAY"))
        return setDelay(words);
    if (is(directive, u"PORT"))
        return port(words);
    if (is(directive, u"STATUS"))
        return withoutArguments(words, u"STATUS", Kind::Status);
    if (is(directive, u"FOLLOW"))
        return withoutArguments(words, u"FOLLOW", Kind::Follow);
    return refused(u"Unknown directive %1"_s.arg(AsciiText::quoted(directive)));
}

bool RemoteCommand::acts() const
{
    switch (kind) {
    case Kind::SendOnce:
    case Kind::SendStart:
    case Kind::SendStop:
    case Kind::PortOpen:
    case Kind::PortClose:
    case Kind::PortSelect:
        return true;
    case Kind::Blank:
    case Kind::Invalid:
    case Kind::ListRemotes:
    case Kind::ListKeys:
    case Kind::ListKey:
    case Kind::Version:
    case Kind::SetDelay:
    case Kind::Status:
    case Kind::Follow:
        return false;
    }
    // Reached only by a kind value outside the enumerators.
    return false;
}
