#pragma once
// A pseudo-terminal pair standing in for the device on a serial line: the test holds the master
// end (raw, so every byte passes unaltered) and the program opens the slave end as its port. A
// second descriptor on the slave end stays open throughout, so the slave's settings can be read
// while the program has it, and the master sees no hang-up between the program's opens.

#include "program_waits.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// How many descriptors of this process are open on the device at path.
int openDescriptorsOn(const QString &path);

class PtyDevice {
public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool isValid() const { return m_slave >= 0; }
    // The path the program opens, e.g. /dev/pts/7.
    const QString &portPath() const { return m_portPath; }

    // Writes all bytes to the port's input, waiting while the pty is full; false when they could
    // not all be written, which a test must not take for a device that sent them.
    [[nodiscard]] bool send(const QByteArray &bytes);

    // Reads what the program wrote: waits until count bytes have arrived or timeout has passed,
    // and returns what arrived (never more than count).
    QByteArray receive(qsizetype count,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(ProgramWaits::Answer));
    // Whatever has arrived by now, without waiting.
    QByteArray receiveAvailable();

    // Bytes at the slave end that the program has not taken yet.
    int slaveInputPending() const;
    // Waits until bytes have arrived at the slave end for the program to take.
    [[nodiscard]] bool waitForSlaveInput(
            std::chrono::milliseconds timeout = std::chrono::milliseconds(ProgramWaits::Answer)) const;

    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; }

    // Closes the master end, as a device that goes away: the slave end is hung up.
    void hangUp();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_portPath;
};
