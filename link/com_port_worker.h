#pragma once
// The part of the port component that lives on its event thread: it owns the QSerialPort there
// (created, used and destroyed on that thread only), moves what the device sends into the input
// queue and raises OnRxFlag. It writes nothing: writes go through ComPortWriter.

#include "link/com_port.h"
#include "link/com_port_input_queue.h"

#include <QObject>
#include <QSerialPort>

#include <functional>

// What the event thread raises, on itself.
struct ComPortEvents {
    TComPort::RxFlagHandler onRxFlag;
    std::function<void(int osError)> onDeviceFailed;  // once, when the device has failed for good
};

class ComPortWorker : public QObject {
    Q_OBJECT

public:
    // QSerialPort holds at most this much for us; together with the input queue it bounds the
    // memory a device that never stops sending can take.
    static constexpr qint64 DeviceReadBufferSize = 16 * 1024;

    ComPortWorker(TComPort *owner, ComPortEvents events);
    ~ComPortWorker() override;

    // Throws EComPort; then the device is closed.
    void open(const QString &deviceName);
    // Aborts the transfers in progress (output only where the driver still holds some) and
    // closes the device.
    void close();
    // The open device's descriptor.
    qintptr deviceHandle() const { return m_serial->handle(); }

    // For the OnRxFlag handler.
    int pendingInput() const;
    QByteArray read(int count);
    void discardInput();  // throws EComPort (Purge)

private:
    void serviceInput();
    bool takeArrivedBytes();
    void raiseRxFlag();
    void handleError(QSerialPort::SerialPortError error, int errnoAfterCall);
    void giveUpDevice(int osError);

    TComPort *const m_owner;
    const ComPortEvents m_events;
    QSerialPort *const m_serial;
    ComPortInputQueue m_input{TComPort::InputQueueCapacity};
    bool m_lineEndArrived = false;  // an LF was queued since OnRxFlag was last raised
    bool m_deviceFailed = false;  // the device went away; it stays closed until the port closes
};
