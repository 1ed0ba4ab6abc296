#pragma once
// Hands lines from the serial port's event thread to the GUI thread without ever waiting for the
// GUI thread. Lines posted while a delivery is pending join it, so under a flood the receiver
// gets them in batches, in the order posted. A delivery follows the previous one by at least
// DeliveryInterval: lines that keep coming reach the receiver (and the screen) as often as a
// display shows frames, not once for every read, while a line after a pause goes at once.

#include "link/timed_line.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

class LineHandOver : public QObject {
    Q_OBJECT
public:
    // dropped counts the lines that gave way since the last delivery (see the constructor).
    using Receiver = std::function<void(const QList<TimedLine> &lines, qint64 dropped)>;

    // receiver runs on the thread that creates this object. At most capacity lines wait for it;
    // beyond that the oldest give way (a receiver that keeps no more than capacity lines would
    // push them out anyway), and the receiver learns how many did.
    LineHandOver(qsizetype capacity, Receiver receiver);

    static constexpr int DeliveryInterval = 10;  // milliseconds

    // Any thread. time: when the lines arrived, in milliseconds since the epoch.
    void post(QStringList lines, qint64 time);

private:
    void deliverWhenDue();
    void deliver();

    const qsizetype m_capacity;
    const Receiver m_receiver;
    QMutex m_mutex;
    QList<TimedLine> m_waiting;     // guarded by m_mutex
    qint64 m_dropped = 0;           // guarded by m_mutex
    bool m_deliveryPosted = false;  // guarded by m_mutex
    QElapsedTimer m_sinceDelivery;  // receiving thread
};
