#include "link/com_port_event_thread.h"

#include "link/com_port_worker.h"
#include "link/com_port_write_job.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

namespace {

// The write time-out: 100 ms per byte plus 1000 ms.
std::chrono::milliseconds writeTimeout(qsizetype byteCount)
{
    return std::chrono::milliseconds(100) * byteCount + std::chrono::milliseconds(1000);
}

} // namespace

ComPortEventThread::ComPortEventThread(TComPort *owner, QString deviceName,
                                       TComPort::RxFlagHandler onRxFlag)
    : m_owner(owner)
    , m_deviceName(std::move(deviceName))
    , m_onRxFlag(std::move(onRxFlag))
{
}

ComPortEventThread::~ComPortEventThread()
{
    stop();
}

void ComPortEventThread::open()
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

qint64 ComPortEventThread::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + writeTimeout(bytes.size());
    const auto job = std::make_shared<ComPortWriteJob>(bytes);
    m_writes.post(job);
    Q_EMIT writesPosted();
    ComPortWriteJob::Outcome outcome = job->waitUntil(deadline);
    if (!outcome.finished) {
        // Time-out: the worker drops what has not left yet and tells how much had. The event
        // thread answers at once (the OnRxFlag handler never waits for this thread).
        outcome = job->abandon();
        if (!outcome.finished) {
            Q_EMIT writesPosted();
            outcome = job->wait();
        }
    }
    if (outcome.osError != 0)
        throw EComPort(ComPortStep::Write, outcome.osError);
    return outcome.sent;
}

ComPortWorker &ComPortEventThread::worker() const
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
    ComPortWorker worker(m_owner, m_onRxFlag, m_writes);
    try {
        worker.open(m_deviceName);
    } catch (const EComPort &failure) {
        const std::lock_guard lock(m_mutex);
        m_openFailure = failure;
        return;
    }
    // Connected here, so that the connection belongs to this thread; this object lives in the
    // writing thread, which rings it.
    connect(this, &ComPortEventThread::writesPosted, &worker, &ComPortWorker::serviceWrites,
            Qt::QueuedConnection);
    {
        const std::lock_guard lock(m_mutex);
        m_worker = &worker;
    }
    setState(State::Open);
    exec();
    worker.close();
}

void ComPortEventThread::setState(State state)
{
    // Notified under the lock: the waiting thread may destroy this object once it has seen the
    // state, and the lock keeps it from doing so before the notification is done.
    const std::lock_guard lock(m_mutex);
    m_state = state;
    m_stateChanged.notify_all();
}
