#pragma once
// Hands what the program publishes to every client that follows it (FOLLOW), one record a line,
// in the order published:
//   LINE <ms since the epoch, UTC> <text>      a console line: a key's echo or a reply line
//   OPENED <ms> COM<n> <device>                the port opened
//   CLOSED <ms> COM<n>                         the port closed
//   LOST <ms> COM<n> <reason>                  the device failed and the port closed itself
//   FAILED <ms> <text>                         a request or a click failed: what the box says
//   RELEASED <ms> <key> <reason>               a held key let go of by the program itself (at
//                                              its limit); the key by its name, such as KEY_OK
//   MISSED <count>                             records it could not take (see below)
//   ENDED <ms>                                 the program ended: the last record, after which
//                                              the connection closes
//
// A follower that reads slower than records come never holds more than
// RemoteControlConnection::FollowerBacklog bytes here: records beyond that are counted as missed,
// with the lines lost before they reached the program (publishMissed), and once it has taken
// half of what waited for it, it is told how many with "MISSED <count>" before the next record.
//
// Records published together (publishLines) are made once and written to each follower that
// takes them at once: as many of them, in order, as fit its backlog; the rest it misses. A
// follower that is behind costs nothing per record until it has caught up.
//
// While records come one by one in a burst (the event loop does not turn), every follower is
// written to what it has taken meanwhile every WriteIntervalMs, and those behind may catch up
// then.
//
// The records of the program's end (after beginEnd: the port's closing, the last lines, ENDED)
// reach a follower that is behind all the same, after how many records it missed before them.
//
// Runs on the thread that owns it, from its event loop.

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class RemoteControlConnection;
struct PublishedLine;

class FollowerFanOut : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 WriteIntervalMs = 1;

    explicit FollowerFanOut(QObject *parent = nullptr);
    ~FollowerFanOut() override;

    // The connection follows from now on (FOLLOW has been answered); it leaves when it closes.
    void add(RemoteControlConnection *connection);
    bool isEmpty() const { return m_followers.empty(); }

    // Hands "<kind> <time> <words>" to every follower.
    void publish(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words);
    // Hands a LINE record for each line to every follower, in order.
    void publishLines(const QList<PublishedLine> &lines);
    // Counts lines lost before they reached the program as missed by every follower.
    void publishMissed(qint64 lines);

    // What is published from now on is few records, and none of them is dropped for a follower
    // that is behind: they wait, in order, for end().
    void beginEnd() { m_ending = true; }
    // Every follower gets, after what waits for it, the end's records, how many it missed and
    // lastRecord; then its connection closes once that is written.
    void end(const QByteArray &lastRecord);

    // "<kind> <time> <words>" and its line end.
    static QByteArray record(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words);
    static void appendRecord(QByteArray &records, QByteArrayView kind, qint64 msecsSinceEpoch,
                             const QString &words);

private:
    struct Follower {
        RemoteControlConnection *connection = nullptr;
        // While it misses records: the count of records published and lines lost when it began
        // to miss, less those it missed already then.
        std::optional<qint64> missingFrom;
        QByteArray lastRecords;  // after beginEnd, for end()
    };

    void remove(RemoteControlConnection *connection);
    Follower *find(RemoteControlConnection *connection) const;
    qint64 missedBy(const Follower &follower) const;
    void beginMissing(Follower &follower, qint64 alreadyMissed);
    // Tells a follower that has room again how many records it missed; it takes records again.
    void catchUp(Follower &follower);
    // Hands records, each ending where recordEnds says, to every follower that takes them.
    void hand(const QByteArray &records, const std::vector<qsizetype> &recordEnds);
    // Writes to a follower as many of the records, from the first, as fit its backlog; returns
    // how many.
    qsizetype writeWhatFits(Follower &follower, const QByteArray &records,
                            const std::vector<qsizetype> &recordEnds);
    // While records come faster than the event loop turns: writes to every follower what it
    // has taken meanwhile, and lets those behind catch up.
    void writeBetweenTurns();

    std::vector<std::unique_ptr<Follower>> m_followers;
    // Those that take every record now: only they cost anything per record.
    std::vector<Follower *> m_taking;
    qint64 m_counted = 0;  // records published and lines lost so far: what missing counts
    qint64 m_handed = 0;   // times records were handed on
    QElapsedTimer m_sinceWritten;  // since writeBetweenTurns
    bool m_ending = false;
};
