#pragma once
// Where the writing thread leaves its write jobs for the event thread. The jobs cross under this
// mutex; the queued signal that wakes the event thread carries nothing.

#include <deque>
#include <memory>
#include <mutex>

class ComPortWriteJob;

class ComPortWriteMailbox {
public:
    void post(std::shared_ptr<ComPortWriteJob> job);
    // The oldest job not taken yet, or none.
    std::shared_ptr<ComPortWriteJob> take();

private:
    std::mutex m_mutex;
    std::deque<std::shared_ptr<ComPortWriteJob>> m_jobs;
};
