/*
 * Reads the lines the program streams after FOLLOW into FollowRecords. A FollowStream takes its
 * starting port from the state lines it is given; parse then takes each line in order, and
 * interpret splits off the first word as the kind and, except for MISSED, a decimal time before
 * filling the kind's fields. Anything it cannot read throws CtlFailure with StreamNotUnderstood.
 * The stream keeps the current port, set by OPENED, CLOSED and LOST, and the last time, which
 * parse uses to keep times from going back and to date MISSED records.
 */
#include "tools/kalventoctl/follow_record.h"

#include "control/decimal_number.h"
#include "tools/kalventoctl/ctl_failure.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Kind = FollowRecord::Kind;

// An echo is exactly this prefix plus two hexadecimal digits; any other LINE counts as received.
constexpr QByteArrayView EchoPrefix = "=>Keykode: ";
constexpr QByteArrayView ReplyPrefix = "<=";

// A number of decimal digits only, as the program writes them.
std::optional<qint64> decimal(QByteArrayView digits)
{
    // Bounds 0 to the largest qint64; an empty result makes each caller throw StreamNotUnderstood.
    return DecimalNumber::bounded(digits, 0, std::numeric_limits<qint64>::max());
}

// The code of an echo "=>Keykode: HH", two hexadecimal digits as the program writes them; none
// for any other line.
std::optional<int> echoedCode(QByteArrayView words)
{
    // Example: "=>Keykode: 1A" is 13 bytes and gives 26; "=>Keykode: 1A x" is too long and becomes
    // received text.
    if (!words.startsWith(EchoPrefix) || words.size() != EchoPrefix.size() + 2)
        return std::nullopt;
    const QByteArrayView digits = words.sliced(EchoPrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return digits.toInt(nullptr, 16);
}

// "COM<n>" for n from 1 to 4.
std::optional<int> portNumber(QByteArrayView word)
{
    // Exactly four bytes, so "COM10", "COM0" and "COM5" give no port.
    if (word.size() != 4 || !word.startsWith("COM") || word[3] < '1' || word[3] > '4')
        return std::nullopt;
    return word[3] - '0';
}

// The first word and the rest of "<word> <rest>"; the rest may be missing.
std::pair<QByteArrayView, QByteArrayView> firstWord(QByteArrayView words)
{
    // Splits at the first space only: a line without a space gives itself and an empty rest, and
    // "a  b" leaves " b" as the rest.
    const qsizetype space = words.indexOf(' ');
    if (space < 0)
        return {words, {}};
    return {words.first(space), words.sliced(space + 1)};
}

} // namespace

// The last "port COMn" line with n from 1 to 4 sets the port; other "port" lines leave it as it
// was.
FollowStream::FollowStream(const QStringList &state)
{
    for (const QString &line : state) {
        if (line.startsWith(u"port "_s)) {
            if (const auto port = portNumber(QByteArrayView(line.sliced(5).toLatin1())))
                m_port = *port;
        }
    }
}

FollowRecord FollowStream::parse(QByteArrayView line, qint64 arrivedAt)
{
    FollowRecord parsed = interpret(line, arrivedAt);
    // arrivedAt is always the local arrival time, whatever time the line itself carried.
    parsed.arrivedAt = arrivedAt;
    // The program's times never go back; only a count of missed lines, told before any time
    // came, has to take the time it arrived.
    if (m_lastTime)
        parsed.time = std::max(parsed.time, *m_lastTime);
    m_lastTime = parsed.time;
    return parsed;
}

FollowRecord FollowStream::interpret(QByteArrayView line, qint64 arrivedAt)
{
    const auto [kind, rest] = firstWord(line);
    const auto notUnderstood = [line] {
        return CtlFailure(CtlFailure::Reason::StreamNotUnderstood, QString::fromUtf8(line));
    };
    FollowRecord record;
    if (kind == "MISSED") {
        const auto count = decimal(rest);
        if (!count)
            throw notUnderstood();
        record.kind = Kind::Missed;
        // MISSED carries no time of its own: it takes the last time seen, or the arrival time
        // before any time came.
        record.time = m_lastTime.value_or(arrivedAt);
        record.port = m_port;
        record.count = *count;
        return record;
    }

    const auto [timeWord, words] = firstWord(rest);
    const auto time = decimal(timeWord);
    if (!time)
        throw notUnderstood();
    record.time = *time;
    if (kind == "LINE") {
        record.port = m_port;
        if (const std::optional<int> code = echoedCode(words)) {
            record.kind = Kind::Sent;
            record.code = *code;
            record.text = QString::fromUtf8(words);
        } else {
            // The "<=" prefix is dropped here because the text formatter puts it back and JSON
            // keeps only the reply.
            record.kind = Kind::Received;
            record.text = QString::fromUtf8(words.startsWith(ReplyPrefix) ? words.sliced(ReplyPrefix.size()) : words);
        }
        return record;
    }
    if (kind == "ENDED") {
        record.kind = Kind::Ended;
        record.port = m_port;
        return record;
    }
    if (kind == "RELEASED") {
        // RELEASED needs a key; the reason after it may be empty.
        const auto [key, reason] = firstWord(words);
        if (key.isEmpty())
            throw notUnderstood();
        record.kind = Kind::Released;
        record.port = m_port;
        record.key = QString::fromUtf8(key);
        record.text = QString::fromUtf8(reason);
        return record;
    }
    if (kind == "FAILED") {
        record.kind = Kind::Failed;
        record.port = m_port;
        record.text = QString::fromUtf8(words);
        return record;
    }

    // OPENED, CLOSED and LOST name a port, and it becomes the port of every later record that
    // names none.
    const auto [portWord, detail] = firstWord(words);
    const auto port = portNumber(portWord);
    if (!port)
        throw notUnderstood();
    m_port = *port;
    record.port = *port;
    record.text = QString::fromUtf8(detail);
    if (kind == "OPENED")
        record.kind = Kind::Opened;
    else if (kind == "CLOSED")
        record.kind = Kind::Closed;
    else if (kind == "LOST")
        record.kind = Kind::Lost;
    else
        throw notUnderstood();
    return record;
}
