/*
 * Renders each FollowRecord as one output line, either as text behind a time stamp or as a compact
 * JSON object. format picks the style; for text it builds the stamp, adds the copy's name when
 * following every copy, escapes the record's texts for the terminal and appends the kind's own
 * wording. In the since-first-line style timeStamp remembers the first time it stamped, so one
 * formatter has to serve a whole stream with its records passed in order. json adds only the
 * fields a kind carries, then escapes the characters Qt's compact writer leaves raw.
 */
#include "tools/kalventoctl/follow_line_format.h"

#include "control/copy_name.h"
#include "tools/kalventoctl/terminal_text.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

using Kind = FollowRecord::Kind;

// Port 1 gives "COM1"; the number is shown as stored, with no range check.
QString portName(int port)
{
    return u"COM%1"_s.arg(port);
}

// Compact JSON as Qt writes it escapes the C0 controls; the C1 controls (U+0080 to U+009F, NEL
// among them) and the line and paragraph separators it writes as they are, in UTF-8. Only inside
// strings can they stand, and there a \u escape means the same.
QByteArray withLineEndsEscaped(const QByteArray &json)
{
    QByteArray escaped;
    escaped.reserve(json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        // Past the end, next and third read as 0, which matches neither pattern, so a cut-off
        // sequence is copied byte by byte.
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        const auto third = i + 2 < json.size() ? static_cast<unsigned char>(json[i + 2]) : 0;
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            escaped += "\\u00" + QByteArray::number(next, 16);
            ++i;
        } else if (byte == 0xe2 && next == 0x80 && (third == 0xa8 || third == 0xa9)) {
            escaped += third == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            escaped += char(byte);
        }
    }
    return escaped;
}

} // namespace

QByteArray FollowLineFormat::format(const FollowRecord &record, const QString &remote)
{
    if (m_style == Style::Json)
        return json(record, remote);
    // A count of missed lines shows when it became known.
    QByteArray start = timeStamp(record.kind == Kind::Missed ? record.arrivedAt : record.time) + ' ';
    // Only when following every copy does the text line name the copy, using the name
    // CopyName::remoteOf gives.
    if (m_naming == Naming::EveryCopy)
        start += CopyName::remoteOf(remote).toUtf8() + ' ';
    const QString port = portName(record.port);
    // Escaped once for every kind that shows a text; the key of a Released record is escaped on
    // its own.
    const QString text = TerminalText::escaped(record.text);
    switch (record.kind) {
    case Kind::Sent:
        return start + text.toUtf8();
    case Kind::Received:
        return start + "<=" + text.toUtf8();
    case Kind::Opened:
        return start + "-- " + (port + u" open "_s + text).toUtf8();
    case Kind::Closed:
        return start + "-- " + (port + u" closed"_s).toUtf8();
    case Kind::Lost:
        return start + "-- " + (port + u" lost: "_s + text).toUtf8();
    case Kind::Failed:
        return start + "-- failed: " + text.toUtf8();
    case Kind::Missed:
        // Example: a count of 12 gives the stamp followed by "(12 lines missed)".
        return start + "(" + QByteArray::number(record.count) + " lines missed)";
    case Kind::Released:
        return start + "-- " + (TerminalText::escaped(record.key) + u" released: "_s + text).toUtf8();
    case Kind::Ended:
        return start + "-- Kalvento ended";
    }
    // Reached only for a kind outside the enum's values: such a record prints just its stamp and
    // name.
    return start;
}

QByteArray FollowLineFormat::json(const FollowRecord &record, const QString &remote) const
{
    // Looked up by the kind's numeric value, so this order has to match the order of
    // FollowRecord::Kind.
    static constexpr std::array<QStringView, 9> KindNames{u"sent",   u"received", u"opened",
                                                          u"closed", u"lost",     u"failed",
                                                          u"missed", u"ended",    u"released"};
    // "time" is always the record's time, even for Missed, where the text style prints arrivedAt
    // instead.
    QJsonObject object{{u"time"_s, record.time},
                       {u"kind"_s, KindNames[static_cast<std::size_t>(record.kind)].toString()}};
    if (m_naming == Naming::EveryCopy)
        object.insert(u"remote"_s, CopyName::remoteOf(remote));
    else if (!remote.isEmpty() && !CopyName::sameRemote(remote, CopyName::Unnamed))
        object.insert(u"remote"_s, remote);
    // Failed, Missed and Ended records carry no "port" field.
    if (record.kind != Kind::Failed && record.kind != Kind::Missed && record.kind != Kind::Ended)
        object.insert(u"port"_s, portName(record.port));
    switch (record.kind) {
    case Kind::Sent:
        object.insert(u"code"_s, record.code);
        object.insert(u"text"_s, record.text);
        break;
    case Kind::Received:
    case Kind::Failed:
        object.insert(u"text"_s, record.text);
        break;
    case Kind::Opened:
        object.insert(u"device"_s, record.text);
        break;
    case Kind::Lost:
        object.insert(u"reason"_s, record.text);
        break;
    case Kind::Released:
        object.insert(u"key"_s, record.key);
        object.insert(u"reason"_s, record.text);
        break;
    case Kind::Missed:
        object.insert(u"count"_s, record.count);
        break;
    case Kind::Closed:
    case Kind::Ended:
        break;
    }
    return withLineEndsEscaped(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray FollowLineFormat::timeStamp(qint64 msecsSinceEpoch)
{
    if (m_style == Style::TimeOfDay)
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(u"HH:mm:ss.zzz"_s).toLatin1();
    // The first stamp in this style sets the zero, whichever kind its record is.
    if (!m_firstLineAt)
        m_firstLineAt = msecsSinceEpoch;
    // A count of missed lines carries the time it was told, which may come before the time of
    // the first record.
    const qint64 since = msecsSinceEpoch - *m_firstLineAt;
    // The sign is taken before dividing so a negative gap prints right: first at 10000, then 8750
    // gives "-1.250", and 12005 gives "+2.005".
    const qint64 magnitude = std::abs(since);
    return (since < 0 ? "-" : "+") + QByteArray::number(magnitude / 1000) + '.'
        + QByteArray::number(magnitude % 1000).rightJustified(3, '0');
}
