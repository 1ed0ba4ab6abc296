#pragma once
// The transport of a serial line on this computer: it owns the QSerialPort on the event thread
// (created, used and destroyed on that thread only) and moves what the device sends into the
// input queue. It writes nothing: writes go through ComPortWriter.

#include "link/com_port.h"
#include "link/com_port_receiver.h"
#include "link/com_port_transport.h"

#include <QObject>
#include <QSerialPort>

class ComPortWorker : public ComPortTransport {
    Q_OBJECT

public:
    // QSerialPort holds at most this much for us; together with the input queue it bounds the
    // memory a device that never stops sending can take.
    static constexpr qint64 DeviceReadBufferSize = 16 * 1024;

    ComPortWorker(TComPort *owner, ComPortEvents events);
    ~ComPortWorker() override;

    // Throws EComPort; then the device is closed.
    std::unique_ptr<ComPortOutput> open(const QString &deviceName) override;
    // Aborts the transfers in progress (output only where the driver still holds some) and
    // closes the device.
    void close() override;

    int pendingInput() const override;
    QByteArray read(int count) override;
    void discardInput() override;

private:
    void serviceInput();
    void handleError(QSerialPort::SerialPortError error, int errnoAfterCall);
    void giveUpDevice(int osError);

    const ComPortEvents m_events;
    QSerialPort *const m_serial;
    ComPortReceiver m_receiver;
    bool m_deviceFailed = false;  // the device went away; it stays closed until the port closes
};
