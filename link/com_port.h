#pragma once
// The serial port component: one serial device at 115200 bit/s, 8 data bits, no parity, one stop
// bit, no flow control, DTR and RTS off, every byte passed on unaltered. On this system the device
// is a tty opened through QSerialPort, or a device behind a console server on the network, named
// rfc2217://host:port (telnet with RFC 2217, which sets the line as above) or tcp://host:port (a
// raw TCP port; the server sets the line). Both behave as a tty does for every operation below:
// the open returns with the connection made and, for RFC 2217, the settings confirmed, within a
// few seconds (NetworkPortWorker::OpenTimeLimit); a server that ends the connection or stops
// answering (TCP keepalive, about 10 s) is a lost device. A network device is held by its
// connection; the console server keeps other users off it.
//
// Threads. The object belongs to the thread that creates it (the GUI thread): ComOpen, ComClose,
// ComIsOpen, ComWrite, SetPort and the setters are called there. The event thread exists exactly
// while the port is open: ComOpen starts it and ComClose stops it and waits for it. It owns the
// device, reads everything the device sends into the input queue, and raises OnRxFlag on itself
// after a byte 10 (LF) has arrived. ComPendingInput, ComRead and ComDiscardInput are for the
// OnRxFlag handler and are called on the event thread only.
//
// Waiting. No operation polls and the component runs no periodic timer: an open port without
// traffic costs no CPU. Reads never wait for data. ComWrite writes on the calling thread, while
// the event thread may be reading, and waits while the driver has no room, until its write
// time-out (see SetWriteTimeout) runs out. ComClose returns promptly also while the device floods
// the line; the OnRxFlag handler must not wait for the GUI thread.
//
// Failures. EComPort carries the failing step, the device and the system's error number (errno);
// where the system gave none that fits (QSerialPort's lock file, for one), the number that fits
// the failure stands in, e.g. ENOENT for a missing device, EBUSY for one that is in use.

#include "link/com_port_error.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

enum class TPort { COM1, COM2, COM3, COM4, COM5, COM6, COM7, COM8 };

class ComPortEventThread;
class ComPortOutput;
class QObject;

class TComPort {
public:
    // Raised on the event thread; one event can stand for several LFs that arrived since the last.
    // It is also raised when the input queue is full without an LF, so that a reader can make
    // room: the queue never grows beyond InputQueueCapacity, and while it is full the device's
    // bytes wait in the driver (and a bounded buffer of QSerialPort). A failure (exception)
    // leaving the handler is logged with qWarning and goes no further.
    using RxFlagHandler = std::function<void(TComPort *Sender)>;
    // Raised on the thread that owns the port once the device has failed for good (hung up,
    // unplugged, an I/O error that does not pass): the port has closed itself by then, releasing
    // the device, so ComIsOpen() is false and the next ComOpen tries the device anew.
    // LossError() tells why.
    using DeviceLostHandler = std::function<void(TComPort *Sender)>;
    // Names the device of a port, e.g. "/dev/ttyUSB0"; asked anew at each ComOpen.
    using DeviceResolver = std::function<QString(TPort)>;

    static constexpr int InputQueueCapacity = 64 * 1024;

    TComPort();
    ~TComPort();  // closes the port when it is open
    TComPort(const TComPort &) = delete;
    TComPort &operator=(const TComPort &) = delete;

    // Set only while the port is closed; the next ComOpen uses it. COM1 at creation.
    TPort Port() const { return m_port; }
    void SetPort(TPort port);

    // Set only while the port is closed. Without one, COMn names /dev/ttyS<n-1>.
    void SetDeviceResolver(DeviceResolver resolver);
    static QString DefaultDeviceName(TPort port);

    // How long ComWrite waits for the driver to take all its bytes: perByte for each byte plus
    // fixed, 100 ms per byte plus 1000 ms unless set otherwise (a test need not sit through it).
    void SetWriteTimeout(std::chrono::milliseconds perByte, std::chrono::milliseconds fixed);
    std::chrono::milliseconds WriteTimeoutFor(qsizetype byteCount) const;

    // Set only while the port is closed; runs on the event thread.
    RxFlagHandler OnRxFlag;
    // Runs on the thread that owns the port.
    DeviceLostHandler OnDeviceLost;

    // Opens the device for exclusive use, applies the line settings and starts the event thread;
    // the settings are in force when it returns. Does nothing when open already. Until the port
    // closes, no other program (root aside) opens the device, and none takes its advisory lock
    // (flock), which serial terminals respect. Throws EComPort (Open: EBUSY when another program
    // holds the device's lock or exclusive mode; SetLineState when the device refuses a setting,
    // though a device without modem lines is no failure); then no device is left open and no
    // event thread runs.
    void ComOpen();
    // Aborts pending transfers, stops the event thread and waits for it, closes the device.
    // Output the driver has passed on already still reaches the device; output it still holds is
    // dropped, so that a device that stopped reading cannot hold up the close.
    // Does nothing when closed. Never throws: a failed abort is logged, the device closed anyway.
    // Not from the OnRxFlag handler. A handler reading meanwhile finishes on the queue as it is.
    void ComClose();
    bool ComIsOpen() const { return m_thread != nullptr; }
    // The device the port opened last, e.g. "/dev/ttyUSB0"; empty before the first ComOpen.
    const QString &DeviceName() const { return m_deviceName; }
    // The system's error number (errno) with which the device failed last: EIO for one that hung
    // up; 0 before any loss.
    int LossError() const { return m_lossError; }

    // Sends the bytes as one transfer; returns the number of bytes the driver took before the
    // write time-out ran out (the rest is not sent; that is no failure). Throws EComPort (Write)
    // when the port is closed or the device fails. Safe while the event thread reads.
    qint64 ComWrite(const QByteArray &bytes);

    // Event thread only. The number of bytes waiting in the input queue.
    int ComPendingInput();
    // Event thread only. Takes up to count bytes from the front of the input queue, never waiting.
    QByteArray ComRead(int count);
    // Event thread only. Drops every byte waiting in the input queue, and what QSerialPort and the
    // driver hold for it (those bytes raise no event); the output is left alone. Throws EComPort
    // (Purge).
    void ComDiscardInput();

    // True when called on this port's event thread.
    bool IsEventThread() const;

private:
    void deviceLost(quint64 session, int osError);

    TPort m_port = TPort::COM1;
    // Lives on the owning thread; the event thread's news of a lost device is delivered to it.
    std::unique_ptr<QObject> m_ownerContext;
    quint64 m_session = 0;  // counts the opens, so news of an earlier session is not taken for now
    DeviceResolver m_resolveDevice;
    std::chrono::milliseconds m_writeTimeoutPerByte{100};
    std::chrono::milliseconds m_writeTimeoutFixed{1000};
    QString m_deviceName;
    int m_lossError = 0;
    std::unique_ptr<ComPortEventThread> m_thread;
    std::unique_ptr<ComPortOutput> m_writer;
};
