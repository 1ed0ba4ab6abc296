#include "control/follower_fan_out.h"

#include "control/lircd_reply.h"
#include "control/remote_control_connection.h"

#include <algorithm>
#include <utility>

namespace {

QByteArray missedRecord(qint64 count)
{
    return "MISSED " + QByteArray::number(count) + '\n';
}

} // namespace

FollowerFanOut::FollowerFanOut(QObject *parent)
    : QObject(parent)
{
}

FollowerFanOut::~FollowerFanOut() = default;

void FollowerFanOut::add(RemoteControlConnection *connection)
{
    auto &follower = *m_followers.emplace_back(std::make_unique<Follower>(Follower{connection, {}, {}}));
    m_taking.push_back(&follower);
    connect(connection, &RemoteControlConnection::outputTaken, this, [this, &follower] { catchUp(follower); });
    connect(connection, &RemoteControlConnection::closed, this, [this, connection] { remove(connection); });
}

void FollowerFanOut::remove(RemoteControlConnection *connection)
{
    disconnect(connection, nullptr, this, nullptr);
    std::erase_if(m_taking, [connection](const Follower *follower) { return follower->connection == connection; });
    std::erase_if(m_followers, [connection](const std::unique_ptr<Follower> &follower) {
        return follower->connection == connection;
    });
}

QByteArray FollowerFanOut::record(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words)
{
    QByteArray line = kind.toByteArray() + ' ' + QByteArray::number(msecsSinceEpoch);
    if (!words.isEmpty())
        line += ' ' + LircdReply::oneLine(words);
    return line + '\n';
}

qint64 FollowerFanOut::missedBy(const Follower &follower) const
{
    return follower.missingFrom ? m_counted - *follower.missingFrom : 0;
}

void FollowerFanOut::beginMissing(Follower &follower, qint64 alreadyMissed)
{
    follower.missingFrom = m_counted - alreadyMissed;
}

void FollowerFanOut::publish(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words)
{
    if (m_followers.empty())
        return;
    const QByteArray line = record(kind, msecsSinceEpoch, words);
    if (m_ending) {
        for (const std::unique_ptr<Follower> &follower : m_followers) {
            if (follower->missingFrom) {
                follower->lastRecords += missedRecord(missedBy(*follower));
                follower->missingFrom.reset();
            }
            follower->lastRecords += line;
        }
        return;
    }
    // Looked at now and then only: the clock costs more than appending a record.
    if (m_counted % 64 == 0 && (!m_sinceWritten.isValid() || m_sinceWritten.hasExpired(WriteIntervalMs)))
        writeBetweenTurns();
    ++m_counted;
    std::vector<Follower *> missingWithRoom;
    for (std::size_t i = 0; i < m_taking.size();) {
        Follower &follower = *m_taking[i];
        const qint64 waiting = follower.connection->bytesToWrite();
        if (waiting + line.size() <= RemoteControlConnection::FollowerBacklog) {
            follower.connection->writeStream(line);
            ++i;
            continue;
        }
        beginMissing(follower, 1);
        m_taking[i] = m_taking.back();
        m_taking.pop_back();
        // A record larger than half the backlog: no write to come tells it to catch up.
        if (waiting <= RemoteControlConnection::FollowerBacklog / 2)
            missingWithRoom.push_back(&follower);
    }
    for (Follower *follower : missingWithRoom)
        catchUp(*follower);
}

void FollowerFanOut::publishMissed(qint64 lines)
{
    m_counted += lines;
    for (const std::unique_ptr<Follower> &follower : m_followers) {
        if (!follower->missingFrom)
            beginMissing(*follower, lines);
    }
    m_taking.clear();
    for (const std::unique_ptr<Follower> &follower : m_followers)
        catchUp(*follower);
}

void FollowerFanOut::catchUp(Follower &follower)
{
    // At the end, the count goes with the end's records (end()), in order with them.
    if (m_ending || !follower.missingFrom
        || follower.connection->bytesToWrite() > RemoteControlConnection::FollowerBacklog / 2)
        return;
    if (!follower.connection->writeStream(missedRecord(missedBy(follower))))
        return;
    follower.missingFrom.reset();
    m_taking.push_back(&follower);
}

void FollowerFanOut::writeBetweenTurns()
{
    m_sinceWritten.start();
    for (const std::unique_ptr<Follower> &follower : m_followers) {
        follower->connection->flush();
        catchUp(*follower);
    }
}

void FollowerFanOut::end(const QByteArray &lastRecord)
{
    for (const std::unique_ptr<Follower> &follower : std::exchange(m_followers, {})) {
        disconnect(follower->connection, nullptr, this, nullptr);
        QByteArray last = std::move(follower->lastRecords);
        if (follower->missingFrom)
            last += missedRecord(missedBy(*follower));
        last += lastRecord;
        follower->connection->end(last);
    }
    m_taking.clear();
}

#include "moc_follower_fan_out.cpp"
