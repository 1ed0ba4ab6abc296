#pragma once
// The part of the port component that lives on its event thread: it owns the QSerialPort there
// (created, used and destroyed on that thread only), moves what the device sends into the input
// queue, raises OnRxFlag, and carries out the writes handed over from the GUI thread.

#include "link/com_port.h"
#include "link/com_port_input_queue.h"

#include <QObject>
#include <QSerialPort>

#include <memory>

class ComPortWriteJob;
class ComPortWriteMailbox;

class ComPortWorker : public QObject {
    Q_OBJECT

public:
    // QSerialPort holds at most this much for us; together with the input queue it bounds the
    // memory a device that never stops sending can take.
    static constexpr qint64 DeviceReadBufferSize = 16 * 1024;

    ComPortWorker(TComPort *owner, TComPort::RxFlagHandler onRxFlag, ComPortWriteMailbox &writes);
    ~ComPortWorker() override;

    // Throws EComPort; then the device is closed.
    void open(const QString &deviceName);
    // Aborts the transfers in progress and closes the device.
    void close();

    // For the OnRxFlag handler.
    int pendingInput() const;
    QByteArray read(int count);
    void discardInput();  // throws EComPort (Purge)

    // Called (queued) when the writing thread has posted a job or abandoned one. A job ends
    // through ComPortWriteJob::finish: when all its bytes are with the driver, when the device
    // fails, or when the writing thread has abandoned it (the unsent rest is dropped then).
    void serviceWrites();

private:
    void serviceInput();
    bool takeArrivedBytes();
    void raiseRxFlag();
    void startWrite(const std::shared_ptr<ComPortWriteJob> &job);
    void dropUnsentBytes();
    void updateWrite();
    void finishWrite(qint64 sent, int osError);
    void handleError(QSerialPort::SerialPortError error, int errnoAfterCall);
    bool isHungUp() const;
    void giveUpDevice(int osError);

    TComPort *const m_owner;
    const TComPort::RxFlagHandler m_onRxFlag;
    ComPortWriteMailbox &m_writes;
    QSerialPort *const m_serial;
    ComPortInputQueue m_input{TComPort::InputQueueCapacity};
    bool m_lineEndArrived = false;  // an LF was queued since OnRxFlag was last raised
    std::shared_ptr<ComPortWriteJob> m_write;  // the job in progress; one at a time
    int m_deviceFailure = 0;  // errno of the failure that made the device unusable, 0 while none
};
