#pragma once

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// A device that sends without end: writes the pattern over and over into the master end on its
// own thread, as fast as the pty takes it, until stopped. Stopping wakes it through a pipe. A
// write that fails ends the flood and is kept for the test to check (writeError()).
class PtyFlooder {
public:
    PtyFlooder(int masterFd, QByteArray pattern)
        : m_master(masterFd)
        , m_pattern(std::move(pattern))
    {
        if (::pipe2(m_wake, O_CLOEXEC) == 0)
            m_thread = std::thread([this] { run(); });
    }
    ~PtyFlooder() { stop(); }
    PtyFlooder(const PtyFlooder &) = delete;
    PtyFlooder &operator=(const PtyFlooder &) = delete;

    // False when the flood could not be started.
    bool isRunning() const { return m_thread.joinable(); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        const char wake = 0;
        while (::write(m_wake[1], &wake, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    qint64 bytesSent() const { return m_sent.load(); }
    // The error number of the write (or wait for room) that ended the flood; 0 while none failed.
    int writeError() const { return m_error.load(); }

private:
    void run()
    {
        qsizetype offset = 0;
        for (;;) {
            pollfd ready[2] = {{m_wake[0], POLLIN, 0}, {m_master, POLLOUT, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return;
            }
            if (ready[0].revents != 0)
                return;
            if (ready[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                m_error = EIO;
                return;
            }
            if (!(ready[1].revents & POLLOUT))
                continue;
            const ssize_t n = ::write(m_master, m_pattern.constData() + offset,
                                      size_t(m_pattern.size() - offset));
            if (n > 0) {
                m_sent += n;
                offset = (offset + n) % m_pattern.size();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                m_error = errno;
                return;
            }
        }
    }

    const int m_master;
    const QByteArray m_pattern;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_error{0};
};
