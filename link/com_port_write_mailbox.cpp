/*
 * Passes write jobs from the writing thread to the event thread in the order posted, under the
 * mutex; take gives null when none wait.
 */
#include "link/com_port_write_mailbox.h"

#include <utility>

void ComPortWriteMailbox::post(std::shared_ptr<ComPortWriteJob> job)
{
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
}

std::shared_ptr<ComPortWriteJob> ComPortWriteMailbox::take()
{
    const std::lock_guard lock(m_mutex);
    if (m_jobs.empty())
        return nullptr;
    std::shared_ptr<ComPortWriteJob> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}
