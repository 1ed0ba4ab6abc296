#pragma once
// The port's input queue: bytes taken from the device wait here for the OnRxFlag handler. Its
// storage is allocated once, so the queue never holds more than its capacity.

#include <QByteArray>

class ComPortInputQueue {
public:
    explicit ComPortInputQueue(qsizetype capacity);

    qsizetype size() const { return m_back - m_front; }
    qsizetype capacity() const { return m_storage.size(); }
    bool isFull() const { return size() == capacity(); }

    // Where the next arriving bytes go: room for *space bytes (0 when full). Pass the number
    // written to commitAppend.
    char *appendSpace(qsizetype *space);
    void commitAppend(qsizetype count);

    // Takes up to count bytes from the front.
    QByteArray take(qsizetype count);
    void clear();

private:
    QByteArray m_storage;
    qsizetype m_front = 0;  // first waiting byte
    qsizetype m_back = 0;   // one past the last waiting byte
};
