#pragma once
// The way the thread that opened the port writes to its device, while the event thread reads.

#include <QByteArray>

#include <chrono>

class ComPortOutput {
public:
    virtual ~ComPortOutput() = default;
    // Sends all bytes as one transfer, waiting (without polling) while there is no room, until the
    // time-out runs out; returns how many of them went. Throws EComPort (Write) when the device
    // fails.
    virtual qint64 write(const QByteArray &bytes, std::chrono::milliseconds timeout) = 0;
};
