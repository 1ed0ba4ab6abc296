#include "link/com_port_worker.h"

#include "link/com_port_device_setup.h"
#include "link/com_port_error.h"
#include "link/com_port_os_error.h"
#include "link/com_port_writer.h"
#include "link/link_logging.h"
#include "link/serial_device_os.h"

#include <cerrno>

ComPortWorker::ComPortWorker(TComPort *owner, ComPortEvents events)
    : m_events(std::move(events))
    , m_serial(new QSerialPort(this))
    , m_receiver(owner, m_events.onRxFlag)
{
}

ComPortWorker::~ComPortWorker()
{
    close();
}

std::unique_ptr<ComPortOutput> ComPortWorker::open(const QString &deviceName)
{
    openComPortDevice(*m_serial, deviceName, DeviceReadBufferSize);
    std::unique_ptr<ComPortOutput> writer;
    try {
        writer = std::make_unique<ComPortWriter>(m_serial->handle());
    } catch (...) {
        close();
        throw;
    }
    connect(m_serial, &QSerialPort::readyRead, this, &ComPortWorker::serviceInput);
    connect(m_serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Emitted right after the failed call: errno is its error, if that was a system call.
        const int errnoAfterCall = errno;
        handleError(error, errnoAfterCall);
    });
    return writer;
}

void ComPortWorker::close()
{
    if (!m_serial->isOpen())
        return;
    m_serial->disconnect(this);
    m_receiver.clear();
    if (!m_deviceFailed) {
        // Input waiting is of no use any more. Output is dropped only when the driver still holds
        // some: a device that stopped taking it would otherwise hold the close up for the
        // driver's closing wait (30 s by default). What the driver has passed on stays on its way
        // (all of it on a pseudo-terminal), so a key frame finished just before the close is not
        // cut off behind its first bytes.
        const QSerialPort::Directions dropped = SerialDeviceOs::queuedOutput(m_serial->handle()) == 0
            ? QSerialPort::Input
            : QSerialPort::AllDirections;
        // The device is closed all the same; nobody is left to tell but the log.
        if (const int osError = serialCallOsError(*m_serial, [&] { return m_serial->clear(dropped); }))
            qCWarning(lcLink, "%s", EComPort(ComPortStep::Purge, osError).what());
    }
    m_serial->close();
}

int ComPortWorker::pendingInput() const
{
    return m_receiver.pendingInput();
}

QByteArray ComPortWorker::read(int count)
{
    return m_receiver.read(count);
}

void ComPortWorker::discardInput()
{
    m_receiver.clear();
    // QSerialPort::clear empties its own buffer and the driver's.
    if (const int osError =
            serialCallOsError(*m_serial, [this] { return m_serial->clear(QSerialPort::Input); }))
        throw EComPort(ComPortStep::Purge, osError);
}

// readyRead. Reading QSerialPort empty also re-arms its notifier when its buffer had filled up.
void ComPortWorker::serviceInput()
{
    m_receiver.service([this](char *into, qsizetype space) { return m_serial->read(into, space); });
}

void ComPortWorker::handleError(QSerialPort::SerialPortError error, int errnoAfterCall)
{
    // Errors of our own calls (settings, clear) are reported by those calls; only the reads the
    // notifier runs end up here.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    m_serial->clearError();
    if (m_deviceFailed)
        return;
    // A device that went away (unplugged, or the other end of a pty closed) reads as end of
    // file. QSerialPort 6.4 takes that for a ReadError with whatever errno was left over and keeps
    // its read notifier armed, which would spin the event thread, so the device is asked directly.
    const bool hungUp = SerialDeviceOs::isHungUp(m_serial->handle());
    const bool momentary = errnoAfterCall == EAGAIN || errnoAfterCall == EWOULDBLOCK
        || errnoAfterCall == EINTR;
    if (momentary && !hungUp)
        return;
    giveUpDevice(hungUp ? EIO : comPortOsError(error, errnoAfterCall));
}

// The device stays closed from here on, and the port's owner is told, so that it closes the
// port; until then writes fail on their own (the device answers them with EIO).
void ComPortWorker::giveUpDevice(int osError)
{
    m_deviceFailed = true;
    qCInfo(lcLink, "Serial device %s failed (errno %d); the port closes", qPrintable(m_serial->portName()),
           osError);
    if (m_events.onDeviceFailed)
        m_events.onDeviceFailed(osError);
    // Closed on the next turn of the event loop: this runs inside QSerialPort's notifier.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_serial->disconnect(this);
            m_serial->close();
        },
        Qt::QueuedConnection);
}

#include "moc_com_port_worker.cpp"
