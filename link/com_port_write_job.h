#pragma once
// One ComWrite as it crosses from the writing thread to the event thread: the bytes as a value,
// and how the transfer ended, which the writing thread waits for.

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>

class ComPortWriteJob {
public:
    struct Outcome {
        bool finished = false;
        qint64 sent = 0;   // bytes handed to the device
        int osError = 0;   // errno of a failed transfer, 0 when none failed
    };

    explicit ComPortWriteJob(QByteArray bytes);

    const QByteArray &bytes() const { return m_bytes; }

    // Event thread: the transfer has ended.
    void finish(qint64 sent, int osError);
    // Event thread: the writing thread has stopped waiting for the bytes still unsent.
    bool isAbandoned();

    // Writing thread: waits until the transfer has ended or the deadline has passed.
    Outcome waitUntil(std::chrono::steady_clock::time_point deadline);
    // Writing thread, after the deadline: gives up on what has not left yet. Returns the outcome
    // so far; when that is not finished, the event thread finishes it once it sees this.
    Outcome abandon();
    // Writing thread: waits until the transfer has ended.
    Outcome wait();

private:
    const QByteArray m_bytes;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    Outcome m_outcome;
    bool m_abandoned = false;
};
