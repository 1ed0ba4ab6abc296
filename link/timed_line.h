#pragma once

#include <QString>

// A console line with the time it was sent or received.
struct TimedLine {
    qint64 time = 0;  // milliseconds since the epoch (UTC)
    QString text;
};

// Moved in memory as a whole, as its text is: lists of lines grow and hand batches on without
// moving them one at a time.
Q_DECLARE_TYPEINFO(TimedLine, Q_RELOCATABLE_TYPE);
