/*
 * Before beginEnd, a follower is either in m_taking, written each batch as it is handed, or
 * missing, with missingFrom marking where its count starts. hand moves a follower that cannot take
 * a whole batch into missing. catchUp writes its MISSED count and moves it back; it runs when its
 * connection reports output taken, between turns, or after publishMissed. After beginEnd, records
 * pile up in lastRecords and end() writes them before the last record.
 */
#include "control/follower_fan_out.h"

#include "control/lircd_reply.h"
#include "control/published_line.h"
#include "control/remote_control_connection.h"

#include <algorithm>
#include <charconv>
#include <iterator>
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
    // Held by unique_ptr so that the address kept by m_taking and by the lambdas below stays put
    // as m_followers changes.
    auto &follower = *m_followers.emplace_back(std::make_unique<Follower>(Follower{connection, {}, {}}));
    m_taking.push_back(&follower);
    connect(connection, &RemoteControlConnection::outputTaken, this, [this, &follower] { catchUp(follower); });
    connect(connection, &RemoteControlConnection::closed, this, [this, connection] { remove(connection); });
}

void FollowerFanOut::remove(RemoteControlConnection *connection)
{
    // Drops the lambdas that refer to the Follower before it is freed below.
    disconnect(connection, nullptr, this, nullptr);
    std::erase_if(m_taking, [connection](const Follower *follower) { return follower->connection == connection; });
    std::erase_if(m_followers, [connection](const std::unique_ptr<Follower> &follower) {
        return follower->connection == connection;
    });
}

QByteArray FollowerFanOut::record(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words)
{
    QByteArray line;
    appendRecord(line, kind, msecsSinceEpoch, words);
    return line;
}

void FollowerFanOut::appendRecord(QByteArray &records, QByteArrayView kind, qint64 msecsSinceEpoch,
                                  const QString &words)
{
    // Written in place: under a flood this runs for every line.
    records += kind;
    records += ' ';
    char number[24];
    // The 24 bytes hold any qint64 with its sign. to_chars returns where the digits end, which
    // gives their count.
    records.append(number, std::to_chars(std::begin(number), std::end(number), msecsSinceEpoch).ptr - number);
    // With no words the record ends after the time, as in "ENDED 1234\n", with no trailing space.
    if (!words.isEmpty()) {
        records += ' ';
        LircdReply::appendOneLine(records, words);
    }
    records += '\n';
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
    hand(line, {line.size()});
}

void FollowerFanOut::publishLines(const QList<PublishedLine> &lines)
{
    if (m_followers.empty() || lines.isEmpty())
        return;
    QByteArray records;
    std::vector<qsizetype> recordEnds;
    recordEnds.reserve(std::size_t(lines.size()));
    for (const PublishedLine &line : lines) {
        appendRecord(records, "LINE", line.msecsSinceEpoch, line.text);
        recordEnds.push_back(records.size());
    }
    hand(records, recordEnds);
}

void FollowerFanOut::hand(const QByteArray &records, const std::vector<qsizetype> &recordEnds)
{
    // While ending, nothing is dropped. A missing follower's count goes in first so that MISSED
    // precedes these records, and it is cleared so that end() does not add it again.
    if (m_ending) {
        for (const std::unique_ptr<Follower> &follower : m_followers) {
            if (follower->missingFrom) {
                follower->lastRecords += missedRecord(missedBy(*follower));
                follower->missingFrom.reset();
            }
            follower->lastRecords += records;
        }
        return;
    }
    // Looked at now and then only: the clock costs more than appending a record.
    if (m_handed++ % 64 == 0 && (!m_sinceWritten.isValid() || m_sinceWritten.hasExpired(WriteIntervalMs)))
        writeBetweenTurns();
    const auto count = qsizetype(recordEnds.size());
    m_counted += count;
    std::vector<Follower *> missingWithRoom;
    for (std::size_t i = 0; i < m_taking.size();) {
        Follower &follower = *m_taking[i];
        const qsizetype taken = writeWhatFits(follower, records, recordEnds);
        if (taken == count) {
            ++i;
            continue;
        }
        // Example: m_counted was 100, and a batch of 3 has 1 taken. m_counted is now 103 and
        // missingFrom becomes 101, so missedBy gives 2 until the follower catches up.
        beginMissing(follower, count - taken);
        // Removed by moving the last entry into its place. i stays, so the moved entry is written
        // to next; the order of m_taking does not matter.
        m_taking[i] = m_taking.back();
        m_taking.pop_back();
        // A record larger than half the backlog: no write to come tells it to catch up.
        if (follower.connection->bytesToWrite() <= RemoteControlConnection::FollowerBacklog / 2)
            missingWithRoom.push_back(&follower);
    }
    // Caught up only after the loop. catchUp puts a follower back into m_taking, and inside the
    // loop it would then be written this batch's records, which are already counted as missed.
    for (Follower *follower : missingWithRoom)
        catchUp(*follower);
}

qsizetype FollowerFanOut::writeWhatFits(Follower &follower, const QByteArray &records,
                                        const std::vector<qsizetype> &recordEnds)
{
    // Each write may hand some of what waits to the system and so make room for more.
    auto taken = recordEnds.begin();
    for (;;) {
        const qsizetype from = taken == recordEnds.begin() ? 0 : *(taken - 1);
        const qsizetype room = RemoteControlConnection::FollowerBacklog - follower.connection->bytesToWrite();
        // upper_bound finds the first record that ends beyond the room, and every record before it
        // fits. With ends 10, 25 and 40 and 30 bytes of room from 0, the first two are written in
        // one call. The loop then tries again with the room left after that write.
        const auto fitting = std::upper_bound(taken, recordEnds.end(), from + room);
        if (fitting == taken)
            break;
        follower.connection->writeStream(records, from, *(fitting - 1) - from);
        taken = fitting;
        if (taken == recordEnds.end())
            break;
    }
    return qsizetype(taken - recordEnds.begin());
}

void FollowerFanOut::publishMissed(qint64 lines)
{
    // Lost lines count as published. A follower that takes records begins missing with this many;
    // one already missing counts them through m_counted.
    m_counted += lines;
    for (const std::unique_ptr<Follower> &follower : m_followers) {
        if (!follower->missingFrom)
            beginMissing(*follower, lines);
    }
    // Every follower is missing now, so none is written to per record until catchUp puts back
    // those with room, each after its MISSED count.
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
    const QByteArray missed = missedRecord(missedBy(follower));
    // If the count is not taken, the follower stays missing and tries again on the next call.
    if (!follower.connection->writeStream(missed, 0, missed.size()))
        return;
    follower.missingFrom.reset();
    m_taking.push_back(&follower);
}

void FollowerFanOut::writeBetweenTurns()
{
    m_sinceWritten.start();
    for (const std::unique_ptr<Follower> &follower : m_followers) {
        // Flushing hands written bytes to the system, which may free enough of the backlog for
        // catchUp below.
        follower->connection->flush();
        catchUp(*follower);
    }
}

void FollowerFanOut::end(const QByteArray &lastRecord)
{
    // The followers are moved out, so m_followers is empty afterwards and each Follower is freed
    // when the loop ends. Disconnecting keeps a later outputTaken or closed from reaching it.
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
