#pragma once
// The input half of a port's event thread, whatever the device: bytes taken from the device wait
// in the input queue, and OnRxFlag is raised after an LF has arrived or when the queue is full.

#include "link/com_port.h"
#include "link/com_port_input_queue.h"

#include <functional>

class ComPortReceiver {
public:
    // Places up to space arrived bytes at into and returns how many; 0 when none are there now.
    using Fetch = std::function<qint64(char *into, qsizetype space)>;

    ComPortReceiver(TComPort *owner, TComPort::RxFlagHandler onRxFlag);

    // Takes what fetch brings while the queue has room, raising OnRxFlag after each batch that
    // brought an LF, and once more while the queue is full, so that the handler can make room.
    // Returns when fetch brings nothing, the queue stays full, or the event thread is stopping.
    void service(const Fetch &fetch);

    bool isFull() const { return m_input.isFull(); }
    int pendingInput() const { return int(m_input.size()); }
    QByteArray read(int count) { return m_input.take(count); }
    void clear() { m_input.clear(); }

private:
    bool takeArrivedBytes(const Fetch &fetch);
    void raiseRxFlag();

    TComPort *const m_owner;
    const TComPort::RxFlagHandler m_onRxFlag;
    ComPortInputQueue m_input{TComPort::InputQueueCapacity};
    bool m_lineEndArrived = false;  // an LF was queued since OnRxFlag was last raised
};
