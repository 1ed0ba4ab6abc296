#include "link/com_port.h"

#include "link/com_port_event_thread.h"
#include "link/com_port_output.h"
#include "link/link_logging.h"

#include <QObject>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The handler's port operations belong to the event thread, where the input queue lives.
ComPortTransport &eventThreadWorker(const TComPort &port, const ComPortEventThread *thread,
                                 ComPortStep step)
{
    Q_ASSERT_X(port.IsEventThread(), "TComPort",
               "input is read only by the OnRxFlag handler, on the port's event thread");
    if (!port.IsEventThread())
        throw EComPort(step, EBADF);
    return thread->worker();
}

// Rethrows the failure being handled; a port failure learns the device it happened on.
[[noreturn]] void rethrowNamingDevice(const QString &deviceName)
{
    try {
        throw;
    } catch (EComPort &failure) {
        failure.setDeviceName(deviceName);
        throw;
    }
}

} // namespace

TComPort::TComPort()
    : m_ownerContext(std::make_unique<QObject>())
{
}

TComPort::~TComPort()
{
    ComClose();
}

void TComPort::SetPort(TPort port)
{
    m_port = port;
}

void TComPort::SetDeviceResolver(DeviceResolver resolver)
{
    m_resolveDevice = std::move(resolver);
}

QString TComPort::DefaultDeviceName(TPort port)
{
    return u"/dev/ttyS%1"_s.arg(static_cast<int>(port));
}

void TComPort::SetWriteTimeout(std::chrono::milliseconds perByte, std::chrono::milliseconds fixed)
{
    m_writeTimeoutPerByte = perByte;
    m_writeTimeoutFixed = fixed;
}

std::chrono::milliseconds TComPort::WriteTimeoutFor(qsizetype byteCount) const
{
    return m_writeTimeoutPerByte * byteCount + m_writeTimeoutFixed;
}

void TComPort::ComOpen()
{
    if (m_thread)
        return;
    m_deviceName = m_resolveDevice ? m_resolveDevice(m_port) : DefaultDeviceName(m_port);
    const quint64 session = ++m_session;
    QObject *context = m_ownerContext.get();
    // Runs on the event thread, which ends before the context goes (the destructor closes the port).
    auto deviceFailed = [this, session, context](int osError) {
        QMetaObject::invokeMethod(context, [this, session, osError] { deviceLost(session, osError); },
                                  Qt::QueuedConnection);
    };
    // m_thread is set before the thread starts and cleared only after it has ended, so the
    // event thread, which reaches it through the handler's Sender, never sees it change.
    m_thread = std::make_unique<ComPortEventThread>(this, m_deviceName,
                                                    ComPortEvents{OnRxFlag, std::move(deviceFailed)});
    try {
        m_writer = m_thread->open();
    } catch (...) {
        m_thread.reset();
        rethrowNamingDevice(m_deviceName);
    }
}

void TComPort::ComClose()
{
    if (!m_thread)
        return;
    if (IsEventThread()) {
        // The thread cannot wait for its own end.
        qCWarning(lcLink, "TComPort::ComClose called from the OnRxFlag handler; the port stays open");
        return;
    }
    m_writer.reset();
    m_thread->stop();
    m_thread.reset();
}

qint64 TComPort::ComWrite(const QByteArray &bytes)
{
    if (!m_writer)
        throw EComPort(ComPortStep::Write, EBADF, m_deviceName);
    try {
        return m_writer->write(bytes, WriteTimeoutFor(bytes.size()));
    } catch (...) {
        rethrowNamingDevice(m_deviceName);
    }
}

int TComPort::ComPendingInput()
{
    return eventThreadWorker(*this, m_thread.get(), ComPortStep::CountInput).pendingInput();
}

QByteArray TComPort::ComRead(int count)
{
    return eventThreadWorker(*this, m_thread.get(), ComPortStep::Read).read(count);
}

void TComPort::ComDiscardInput()
{
    eventThreadWorker(*this, m_thread.get(), ComPortStep::Purge).discardInput();
}

void TComPort::deviceLost(quint64 session, int osError)
{
    // The port may have been closed, or closed and opened again, since the device failed.
    if (!m_thread || session != m_session)
        return;
    m_lossError = osError;
    ComClose();
    if (OnDeviceLost)
        OnDeviceLost(this);
}

bool TComPort::IsEventThread() const
{
    return m_thread && QThread::currentThread() == m_thread.get();
}
