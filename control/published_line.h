#pragma once

#include <QString>

// A console line as followers get it, and the time it was sent or received (milliseconds since
// the epoch, UTC).
struct PublishedLine {
    qint64 msecsSinceEpoch = 0;
    QString text;
};
