#pragma once

#include <QString>

#include <stdexcept>

// The step of a serial port operation that failed; each has its own message.
enum class ComPortStep {
    Open,            // opening the device
    SetLineState,    // applying the line settings
    Purge,           // aborting transfers or discarding input
    Write,           // starting or completing a write
    Read,            // starting or completing a read
    CountInput,      // counting pending input
};

// A failed serial port operation. The message is the step's text followed by
// " (win error code: N)", N being the operating system's error number (errno).
class EComPort : public std::runtime_error {
public:
    EComPort(ComPortStep step, int osError, QString deviceName = {});

    ComPortStep step() const { return m_step; }
    int osError() const { return m_osError; }
    // The device the port was using, e.g. "/dev/ttyUSB0"; empty where it is not known.
    const QString &deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &deviceName) { m_deviceName = deviceName; }
    // The system's own words where its error number does not say what happened, e.g. a host
    // name lookup's "Name or service not known"; empty where the number says it.
    const QString &systemReason() const { return m_systemReason; }
    void setSystemReason(const QString &reason) { m_systemReason = reason; }

    // The step's text without the error number, e.g. "Unable to open com port".
    static const char *baseText(ComPortStep step);

private:
    ComPortStep m_step;
    int m_osError;
    QString m_deviceName;
    QString m_systemReason;
};
