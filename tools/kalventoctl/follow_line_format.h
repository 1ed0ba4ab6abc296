#pragma once
// How kalventoctl follow prints the program's stream: each record behind its time,
//   a console line          "HH:MM:SS.mmm <text>"                  (local time; the text as the
//                                                                   console shows it)
//   the port opened         "HH:MM:SS.mmm -- COM1 open /dev/ttyUSB0"
//   the port closed         "HH:MM:SS.mmm -- COM1 closed"
//   the device was lost     "HH:MM:SS.mmm -- COM1 lost: <reason>"
//   something failed        "HH:MM:SS.mmm -- failed: <message>"
//   lines missed            "HH:MM:SS.mmm (<n> lines missed)"      (when it was told)
// Relative to the first record, the time is instead "+S.mmm": seconds since the first record
// printed, whichever kind it was. The console never shows the lines that start with "--".
//
// As JSON (--json), one object a line, with "time" (ms since 1970, UTC) and "kind" (sent,
// received, opened, closed, lost, failed, missed) and the fields of its kind (FollowRecord), and
// "remote" for a copy that has a name of its own.

#include "tools/kalventoctl/follow_record.h"

#include <QByteArray>
#include <QString>

#include <optional>

class FollowLineFormat {
public:
    enum class Style { TimeOfDay, SinceFirstLine, Json };

    // remote: the copy's name for JSON records; empty for the unnamed copy.
    explicit FollowLineFormat(Style style, QString remote = {})
        : m_style(style)
        , m_remote(std::move(remote))
    {
    }

    // The line to print, without its line end.
    QByteArray format(const FollowRecord &record);

private:
    QByteArray json(const FollowRecord &record) const;
    QByteArray timeStamp(qint64 msecsSinceEpoch);

    Style m_style;
    QString m_remote;
    std::optional<qint64> m_firstLineAt;
};
