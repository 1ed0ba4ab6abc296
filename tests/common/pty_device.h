#pragma once
// A pseudo-terminal pair standing in for the device on a serial line: the test holds the master
// end (raw, so every byte passes unaltered) and the program opens the slave end as its port.

#include <QByteArray>
#include <QString>

#include <chrono>

class PtyDevice {
public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool isValid() const { return m_master >= 0; }
    // The path the program opens, e.g. /dev/pts/7.
    const QString &portPath() const { return m_portPath; }

    // Writes all bytes to the port's input, waiting while the pty is full.
    bool send(const QByteArray &bytes);

    // Reads what the program wrote: waits until count bytes have arrived or timeout has passed,
    // and returns what arrived.
    QByteArray receive(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whatever has arrived by now, without waiting.
    QByteArray receiveAvailable();

    // Closes the master end, as a device that goes away.
    void hangUp();

private:
    int m_master = -1;
    int m_slaveKeeper = -1;  // keeps the slave end configured between opens by the program
    QString m_portPath;
};
