#pragma once
// What the program's stream says after FOLLOW, one record a line (see
// control/remote_control_server.h for the lines themselves), and at its end
//   ENDED <ms>                                 the program ended; the connection closes next
//   RELEASED <ms> <KEY_NAME> <reason>          a held key was let go of by the program itself
// A line whose text starts as an echo ("=>Keykode: ") but has no two-digit hexadecimal code after
// it is no key that was sent: it is taken as a line the device sent, which it must have been. The stream names the port only where
// it opens, closes or is lost; FollowStream keeps track of it from the state FOLLOW's answer gives,
// so that every line can say which port it went through.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

struct FollowRecord {
    enum class Kind { Sent, Received, Opened, Closed, Lost, Failed, Missed, Ended, Released };

    Kind kind = Kind::Received;
    qint64 time = 0;  // ms since the epoch, UTC: when it happened; for Missed, that of the record
                      // before it (the lines were lost after it)
    qint64 arrivedAt = 0;  // when kalventoctl read it
    int port = 1;     // COM1 to COM4
    int code = 0;     // Sent: the key's code
    QString text;     // Sent: the echo; Received: the line as the console shows it, without "<=";
                      // Opened: the device; Lost, Released: the reason; Failed: the message
    QString key;      // Released: the key's name
    qint64 count = 0; // Missed: how many lines
};

class FollowStream {
public:
    // state: the data of FOLLOW's answer ("port COM<n>", ...), as STATUS gives it.
    explicit FollowStream(const QStringList &state);

    // The record of one stream line, without its line end, that arrived at arrivedAt. Times never
    // go back from one record to the next. Throws StreamNotUnderstood for a line of no known kind.
    FollowRecord parse(QByteArrayView line, qint64 arrivedAt);

private:
    FollowRecord interpret(QByteArrayView line, qint64 arrivedAt);

    int m_port = 1;
    std::optional<qint64> m_lastTime;
};
