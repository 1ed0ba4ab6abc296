#pragma once
// Writes to the serial device on the thread that calls the port (the GUI thread), through a
// handle of its own, while the event thread reads through the device's: one read and one write
// can be in progress at once, and a key frame reaches the line without a thread hop.

#include "link/com_port_output.h"

class ComPortWriter : public ComPortOutput {
public:
    // Opens a write handle of its own onto the open device whose handle is given; call where the
    // device is certainly open (on the event thread, which alone closes it). Throws EComPort (Open).
    explicit ComPortWriter(qintptr deviceHandle);
    ~ComPortWriter() override;
    ComPortWriter(const ComPortWriter &) = delete;
    ComPortWriter &operator=(const ComPortWriter &) = delete;

    // Hands all bytes to the driver, waiting (without polling) while it has no room, until the
    // time-out runs out; returns how many it took. Throws EComPort (Write) when the device fails.
    qint64 write(const QByteArray &bytes, std::chrono::milliseconds timeout) override;

private:
    int m_descriptor = -1;
};
