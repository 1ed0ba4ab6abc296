/*
 * Carries one write's outcome from the event thread to the writing thread: finish records it and
 * wakes the waiters, waitUntil and wait block on it, and abandon sets a mark the event thread
 * reads through isAbandoned.
 */
#include "link/com_port_write_job.h"

#include <utility>

ComPortWriteJob::ComPortWriteJob(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
}

void ComPortWriteJob::finish(qint64 sent, int osError)
{
    // Notified under the lock: once the waiter has seen the outcome it may destroy the job.
    const std::lock_guard lock(m_mutex);
    m_outcome = {true, sent, osError};
    m_finished.notify_all();
}

bool ComPortWriteJob::isAbandoned()
{
    const std::lock_guard lock(m_mutex);
    return m_abandoned;
}

ComPortWriteJob::Outcome ComPortWriteJob::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    // Returns at the deadline even when unfinished; the caller tells by finished whether sent and
    // osError are final.
    m_finished.wait_until(lock, deadline, [this] { return m_outcome.finished; });
    return m_outcome;
}

ComPortWriteJob::Outcome ComPortWriteJob::abandon()
{
    const std::lock_guard lock(m_mutex);
    m_abandoned = true;
    return m_outcome;
}

ComPortWriteJob::Outcome ComPortWriteJob::wait()
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_outcome.finished; });
    return m_outcome;
}
