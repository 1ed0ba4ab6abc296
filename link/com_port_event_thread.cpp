#include "link/com_port_event_thread.h"

#include "link/com_port_output.h"

#include <cerrno>
#include <utility>

ComPortEventThread::ComPortEventThread(TComPort *owner, QString deviceName,
                                       ComPortEvents events)
    : m_owner(owner)
    , m_deviceName(std::move(deviceName))
    , m_events(std::move(events))
{
}

ComPortEventThread::~ComPortEventThread()
{
    stop();
}

std::unique_ptr<ComPortOutput> ComPortEventThread::open()
{
    start();
    if (!isRunning() && !isFinished())  // the system would not create the thread
        throw EComPort(ComPortStep::Open, EAGAIN);
    std::unique_lock lock(m_mutex);
    m_stateChanged.wait(lock, [this] { return m_state != State::Starting; });
    if (m_openFailure) {
        const EComPort failure = *m_openFailure;
        lock.unlock();
        wait();
        throw failure;
    }
    return std::move(m_writer);
}

void ComPortEventThread::stop()
{
    // The interruption request makes a thread busy with a flood of input stop taking it at the
    // next chunk; quit ends the event loop (or keeps it from starting) at once.
    requestInterruption();
    quit();
    wait();
    // run() has ended; its last word is given under the mutex, so this thread sees everything
    // it did (QThread::wait promises that too, but in Qt's code, out of a race checker's sight).
    const std::lock_guard lock(m_mutex);
    Q_ASSERT(m_state != State::Open);
    m_worker = nullptr;
}

ComPortTransport &ComPortEventThread::worker() const
{
    Q_ASSERT(QThread::currentThread() == this && m_worker);
    return *m_worker;
}

void ComPortEventThread::run()
{
    runDevice();
    // The worker and its device are gone; this is the thread's last word.
    setState(State::Ended);
}

void ComPortEventThread::runDevice()
{
    const std::unique_ptr<ComPortTransport> worker = makeComPortTransport(m_deviceName, m_owner, m_events);
    std::unique_ptr<ComPortOutput> writer;
    try {
        writer = worker->open(m_deviceName);
    } catch (const EComPort &failure) {
        worker->close();
        const std::lock_guard lock(m_mutex);
        m_openFailure = failure;
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_worker = worker.get();
        m_writer = std::move(writer);
    }
    setState(State::Open);
    exec();
    worker->close();
}

void ComPortEventThread::setState(State state)
{
    // Notified under the lock: the waiting thread may destroy this object once it has seen the
    // state, and the lock keeps it from doing so before the notification is done.
    const std::lock_guard lock(m_mutex);
    m_state = state;
    m_stateChanged.notify_all();
}

#include "moc_com_port_event_thread.cpp"
