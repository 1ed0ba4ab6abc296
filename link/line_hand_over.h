#pragma once
// Hands lines from the serial port's event thread to the GUI thread without ever waiting for the
// GUI thread. Lines posted while a delivery is pending join it, so under a flood the receiver
// gets them in batches, in the order posted.

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

class LineHandOver : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QStringList &lines)>;

    // receiver runs on the thread that creates this object. At most capacity lines wait for it;
    // beyond that the oldest give way (a receiver that keeps no more than capacity lines would
    // push them out anyway).
    LineHandOver(qsizetype capacity, Receiver receiver);

    // Any thread.
    void post(QStringList lines);

private:
    void deliver();

    const qsizetype m_capacity;
    const Receiver m_receiver;
    QMutex m_mutex;
    QStringList m_waiting;        // guarded by m_mutex
    bool m_deliveryPosted = false;  // guarded by m_mutex
};
