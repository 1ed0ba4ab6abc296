#include "tools/kalventoctl/follow_line_format.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

using Kind = FollowRecord::Kind;

QString portName(int port)
{
    return u"COM%1"_s.arg(port);
}

} // namespace

QByteArray FollowLineFormat::format(const FollowRecord &record)
{
    if (m_style == Style::Json)
        return json(record);
    // A count of missed lines shows when it became known.
    const QByteArray time = timeStamp(record.kind == Kind::Missed ? record.arrivedAt : record.time);
    const QString port = portName(record.port);
    switch (record.kind) {
    case Kind::Sent:
        return time + ' ' + record.text.toUtf8();
    case Kind::Received:
        return time + " <=" + record.text.toUtf8();
    case Kind::Opened:
        return time + " -- " + (port + u" open "_s + record.text).toUtf8();
    case Kind::Closed:
        return time + " -- " + (port + u" closed"_s).toUtf8();
    case Kind::Lost:
        return time + " -- " + (port + u" lost: "_s + record.text).toUtf8();
    case Kind::Failed:
        return time + " -- failed: " + record.text.toUtf8();
    case Kind::Missed:
        return time + " (" + QByteArray::number(record.count) + " lines missed)";
    }
    return time;
}

QByteArray FollowLineFormat::json(const FollowRecord &record) const
{
    static constexpr std::array<QStringView, 7> KindNames{u"sent",   u"received", u"opened", u"closed",
                                                          u"lost",   u"failed",   u"missed"};
    QJsonObject object{{u"time"_s, record.time},
                       {u"kind"_s, KindNames[static_cast<std::size_t>(record.kind)].toString()}};
    if (!m_remote.isEmpty())
        object.insert(u"remote"_s, m_remote);
    if (record.kind != Kind::Failed && record.kind != Kind::Missed)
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
    case Kind::Missed:
        object.insert(u"count"_s, record.count);
        break;
    case Kind::Closed:
        break;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray FollowLineFormat::timeStamp(qint64 msecsSinceEpoch)
{
    if (m_style == Style::TimeOfDay)
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).toString(u"HH:mm:ss.zzz"_s).toLatin1();
    if (!m_firstLineAt)
        m_firstLineAt = msecsSinceEpoch;
    // A count of missed lines carries the time it was told, which may come before the time of
    // the first record.
    const qint64 since = msecsSinceEpoch - *m_firstLineAt;
    const qint64 magnitude = std::abs(since);
    return (since < 0 ? "-" : "+") + QByteArray::number(magnitude / 1000) + '.'
        + QByteArray::number(magnitude % 1000).rightJustified(3, '0');
}
