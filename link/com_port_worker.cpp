#include "link/com_port_worker.h"

#include "link/com_port_device_setup.h"
#include "link/com_port_error.h"
#include "link/com_port_os_error.h"
#include "link/serial_device_os.h"

#include <QThread>

#include <cerrno>
#include <cstring>
#include <exception>

namespace {

constexpr char lineEnd = '\n';

bool isEventThreadStopping()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

ComPortWorker::ComPortWorker(TComPort *owner, ComPortEvents events)
    : m_owner(owner)
    , m_events(std::move(events))
    , m_serial(new QSerialPort(this))
{
}

ComPortWorker::~ComPortWorker()
{
    close();
}

void ComPortWorker::open(const QString &deviceName)
{
    openComPortDevice(*m_serial, deviceName, DeviceReadBufferSize);
    connect(m_serial, &QSerialPort::readyRead, this, &ComPortWorker::serviceInput);
    connect(m_serial, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Emitted right after the failed call: errno is its error, if that was a system call.
        const int errnoAfterCall = errno;
        handleError(error, errnoAfterCall);
    });
}

void ComPortWorker::close()
{
    if (!m_serial->isOpen())
        return;
    m_serial->disconnect(this);
    m_input.clear();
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
            qWarning("%s", EComPort(ComPortStep::Purge, osError).what());
    }
    m_serial->close();
}

int ComPortWorker::pendingInput() const
{
    return int(m_input.size());
}

QByteArray ComPortWorker::read(int count)
{
    return m_input.take(count);
}

void ComPortWorker::discardInput()
{
    m_input.clear();
    // QSerialPort::clear empties its own buffer and the driver's.
    if (const int osError =
            serialCallOsError(*m_serial, [this] { return m_serial->clear(QSerialPort::Input); }))
        throw EComPort(ComPortStep::Purge, osError);
}

// readyRead: QSerialPort does not announce again what it has already buffered, so this takes all
// of it, and after each OnRxFlag handler it looks again for what arrived meanwhile.
void ComPortWorker::serviceInput()
{
    while (!isEventThreadStopping()) {
        if (takeArrivedBytes())
            m_lineEndArrived = true;
        if (!m_lineEndArrived && !m_input.isFull())
            return;
        m_lineEndArrived = false;
        raiseRxFlag();
        // A handler that made no room leaves the device's bytes waiting where they are (in
        // QSerialPort and the driver, both bounded) until the queue has room again.
        if (m_input.isFull())
            return;
    }
}

// Moves what QSerialPort holds into the queue, as far as it has room; true when an LF came with
// it. Only the new bytes are scanned.
bool ComPortWorker::takeArrivedBytes()
{
    bool lineEndArrived = false;
    while (!m_input.isFull()) {
        qsizetype space = 0;
        char *back = m_input.appendSpace(&space);
        // Reading QSerialPort empty also re-arms its notifier when its buffer had filled up.
        const qint64 arrived = m_serial->read(back, space);
        if (arrived <= 0)
            break;
        if (std::memchr(back, lineEnd, size_t(arrived)))
            lineEndArrived = true;
        m_input.commitAppend(arrived);
    }
    return lineEndArrived;
}

void ComPortWorker::raiseRxFlag()
{
    if (!m_events.onRxFlag)
        return;
    // The handler is the program's; no failure of it may end the event thread or the program.
    try {
        m_events.onRxFlag(m_owner);
    } catch (const std::exception &failure) {
        qWarning("Serial port OnRxFlag handler failed: %s", failure.what());
    } catch (...) {
        qWarning("Serial port OnRxFlag handler failed with an unknown exception");
    }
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
    qInfo("Serial device %s failed (errno %d); the port closes", qPrintable(m_serial->portName()),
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
