#pragma once
// How kalventoctl follow prints the program's stream lines: each console line behind its time,
//   "LINE <ms since the epoch, UTC> <text>"  ->  "HH:MM:SS.mmm <text>"   (local time)
//   "MISSED <n>"                             ->  "HH:MM:SS.mmm (<n> lines missed)"
// a missed count at the time it arrived. Relative to the first line, the time is instead
// "+S.mmm": seconds since the first line printed, whichever kind it was.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class FollowLineFormat {
public:
    enum class Clock { TimeOfDay, SinceFirstLine };

    explicit FollowLineFormat(Clock clock) : m_clock(clock) {}

    // The line to print, without its line end, for a stream line that arrived at arrivedAt
    // (milliseconds since the epoch). Throws StreamNotUnderstood for a line of neither kind.
    QByteArray format(QByteArrayView streamLine, qint64 arrivedAt);

private:
    QByteArray timeStamp(qint64 msecsSinceEpoch);

    Clock m_clock;
    std::optional<qint64> m_firstLineAt;
};
