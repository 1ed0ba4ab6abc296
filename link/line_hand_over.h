#pragma once
// Hands lines from the serial port's event thread to the GUI thread without ever waiting for the
// GUI thread. Lines posted while a delivery is pending join it, so under a flood the receiver
// gets them in batches, in the order posted. A delivery follows the previous one by at least
// DeliveryInterval: lines that keep coming reach the receiver (and the screen) as often as a
// display shows frames, not once for every read, while a line after a pause goes at once.
//
// It is also the clock of the console's lines: a line is stamped as it is posted, and
// deliverNow() gives the time of something that happens on the receiving thread (a port event)
// in the same order, so that times taken on both threads never go back. Something that must come
// before every line posted after a point, such as a key's echo before the device's answer to
// that key, takes its time from a mark made at that point (mark(), deliverUpTo()).

#include "link/timed_line.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>

class LineHandOver : public QObject {
    Q_OBJECT
public:
    // dropped counts the lines that gave way since the last delivery (see the constructor).
    using Receiver = std::function<void(const QList<TimedLine> &lines, qint64 dropped)>;
    // Milliseconds since the epoch (UTC); called with the hand-over's lock held.
    using Clock = std::function<qint64()>;

    // receiver runs on the thread that creates this object. At most capacity lines wait for it;
    // beyond that the oldest give way (a receiver that keeps no more than capacity lines would
    // push them out anyway), and the receiver learns how many did.
    LineHandOver(qsizetype capacity, Receiver receiver, Clock clock = systemClock);

    static constexpr int DeliveryInterval = 10;  // milliseconds

    // A point among the lines posted, and its time: no earlier than the lines posted before it,
    // no later than any posted after.
    struct Mark {
        qint64 time = 0;
        qint64 posted = 0;  // lines posted (handed over or given way) before it
    };

    // Any thread. Stamps the lines with the time they are posted (what time they held goes).
    void post(QList<TimedLine> lines);

    // Receiving thread: marks the present point.
    Mark mark();
    // Receiving thread: hands the waiting lines posted before the mark to the receiver at once;
    // those posted after it wait for their own delivery.
    void deliverUpTo(const Mark &mark);

    // Receiving thread: hands the waiting lines to the receiver at once, and returns a time that
    // is no earlier than theirs and no later than that of any line posted after. Times never go
    // back, also when the system's clock is set back.
    qint64 deliverNow();

    static qint64 systemClock();

private:
    void deliverWhenDue();
    // With m_mutex held.
    qint64 stamp();

    const qsizetype m_capacity;
    const Receiver m_receiver;
    const Clock m_clock;
    QMutex m_mutex;
    qint64 m_lastStamp = 0;         // guarded by m_mutex
    qint64 m_posted = 0;            // guarded by m_mutex: every line posted so far
    QList<TimedLine> m_waiting;     // guarded by m_mutex: the last of the lines posted
    qint64 m_dropped = 0;           // guarded by m_mutex
    bool m_deliveryPosted = false;  // guarded by m_mutex
    QElapsedTimer m_sinceDelivery;  // receiving thread
};
