#pragma once

#include <QString>

// A console line with the time it was sent or received.
struct TimedLine {
    qint64 time = 0;  // milliseconds since the epoch (UTC)
    QString text;
};
