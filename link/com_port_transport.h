#pragma once
// The part of the port component that lives on its event thread and owns the device there: a
// serial line on this computer, or a device behind a console server on the network. Which one
// serves a port is chosen by the device's name each time the port opens.

#include "link/com_port.h"

#include <QObject>

#include <functional>
#include <memory>

class ComPortOutput;

// What the event thread raises, on itself.
struct ComPortEvents {
    TComPort::RxFlagHandler onRxFlag;
    std::function<void(int osError)> onDeviceFailed;  // once, when the device has failed for good
};

class ComPortTransport : public QObject {
public:
    // Opens the device with the line settings in force and returns the output through which the
    // thread that opened the port writes to it. Throws EComPort; then the device is closed.
    virtual std::unique_ptr<ComPortOutput> open(const QString &deviceName) = 0;
    // Aborts the transfers in progress and closes the device.
    virtual void close() = 0;

    // For the OnRxFlag handler.
    virtual int pendingInput() const = 0;
    virtual QByteArray read(int count) = 0;
    virtual void discardInput() = 0;  // throws EComPort (Purge)
};

// The transport for deviceName: a network one for rfc2217://host:port and tcp://host:port, else
// the serial line of that name.
std::unique_ptr<ComPortTransport> makeComPortTransport(const QString &deviceName, TComPort *owner,
                                                       ComPortEvents events);
