#pragma once
// How kalventoctl follow prints the program's stream: each record behind its time,
//   a console line          "HH:MM:SS.mmm <text>"                  (local time; the text as the
//                                                                   console shows it)
//   the port opened         "HH:MM:SS.mmm -- COM1 open /dev/ttyUSB0"
//   the port closed         "HH:MM:SS.mmm -- COM1 closed"
//   the device was lost     "HH:MM:SS.mmm -- COM1 lost: <reason>"
//   something failed        "HH:MM:SS.mmm -- failed: <message>"
//   a hold ended by itself  "HH:MM:SS.mmm -- KEY_OK released: <reason>"
//   the program ended       "HH:MM:SS.mmm -- Kalvento ended"
//   lines missed            "HH:MM:SS.mmm (<n> lines missed)"      (when it was told)
// Relative to the first record, the time is instead "+S.mmm": seconds since the first record
// printed, whichever kind it was. The console never shows the lines that start with "--". Control
// characters in texts are escaped (TerminalText). Following every copy, the copy's name
// ("kalvento" for the one without a name) comes between the time and the rest.
//
// As JSON (--json), one object a line, with "time" (ms since 1970, UTC) and "kind" (sent,
// received, opened, closed, lost, failed, missed, released, ended) and the fields of its kind
// (FollowRecord), and "remote" for a copy that has a name of its own (for every copy, following
// every copy). Every character that some reader of lines takes for a line end (U+000A to U+000D,
// U+001C to U+001E, U+0085, U+2028, U+2029), and every other control character, is written as a
// \u escape: a record is always one line, whoever splits the log.

#include "tools/kalventoctl/follow_record.h"

#include <QByteArray>
#include <QString>

#include <optional>

class FollowLineFormat {
public:
    enum class Style { TimeOfDay, SinceFirstLine, Json };
    enum class Naming { NamedCopyInJson, EveryCopy };

    explicit FollowLineFormat(Style style, Naming naming = Naming::NamedCopyInJson)
        : m_style(style)
        , m_naming(naming)
    {
    }

    // The line to print, without its line end. remote: the copy's name; empty, or "kalvento",
    // for the copy without one.
    QByteArray format(const FollowRecord &record, const QString &remote = {});

private:
    QByteArray json(const FollowRecord &record, const QString &remote) const;
    QByteArray timeStamp(qint64 msecsSinceEpoch);

    Style m_style;
    Naming m_naming;
    std::optional<qint64> m_firstLineAt;
};
