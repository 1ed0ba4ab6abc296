#include "link/com_port_receiver.h"

#include "link/link_logging.h"

#include <QThread>

#include <cstring>
#include <exception>
#include <utility>

namespace {

constexpr char lineEnd = '\n';

bool isEventThreadStopping()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

ComPortReceiver::ComPortReceiver(TComPort *owner, TComPort::RxFlagHandler onRxFlag)
    : m_owner(owner)
    , m_onRxFlag(std::move(onRxFlag))
{
}

// The device's notifier does not announce again what has been buffered already, so this takes
// all of it, and after each OnRxFlag handler it looks again for what arrived meanwhile.
void ComPortReceiver::service(const Fetch &fetch)
{
    while (!isEventThreadStopping()) {
        if (takeArrivedBytes(fetch))
            m_lineEndArrived = true;
        if (!m_lineEndArrived && !m_input.isFull())
            return;
        m_lineEndArrived = false;
        raiseRxFlag();
        // A handler that made no room leaves the device's bytes waiting where they are (bounded
        // buffers all) until the queue has room again.
        if (m_input.isFull())
            return;
    }
}

// Moves what fetch brings into the queue, as far as it has room; true when an LF came with it.
// Only the new bytes are scanned.
bool ComPortReceiver::takeArrivedBytes(const Fetch &fetch)
{
    bool lineEndArrived = false;
    while (!m_input.isFull()) {
        qsizetype space = 0;
        char *back = m_input.appendSpace(&space);
        const qint64 arrived = fetch(back, space);
        if (arrived <= 0)
            break;
        if (std::memchr(back, lineEnd, size_t(arrived)))
            lineEndArrived = true;
        m_input.commitAppend(arrived);
    }
    return lineEndArrived;
}

void ComPortReceiver::raiseRxFlag()
{
    if (!m_onRxFlag)
        return;
    // The handler is the program's; no failure of it may end the event thread or the program.
    try {
        m_onRxFlag(m_owner);
    } catch (const std::exception &failure) {
        qCWarning(lcLink, "The OnRxFlag handler failed: %s", failure.what());
    } catch (...) {
        qCWarning(lcLink, "The OnRxFlag handler failed with an unknown exception");
    }
}
