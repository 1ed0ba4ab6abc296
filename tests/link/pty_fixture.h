#pragma once
// A pseudo-terminal pair as the serial device of the port tests: the test holds the master end
// (raw, non-blocking) and the port opens the slave end. A second descriptor on the slave end stays
// open for the whole test, so the slave's termios can be read while the port has it and the master
// never sees a hang-up between opens.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class PtyFixture {
public:
    PtyFixture()
    {
        char name[128] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        termios raw = {};
        ::tcgetattr(m_master, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_master, TCSANOW, &raw);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slavePath = QString::fromLocal8Bit(name);
    }
    ~PtyFixture()
    {
        hangUp();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyFixture(const PtyFixture &) = delete;
    PtyFixture &operator=(const PtyFixture &) = delete;

    bool isValid() const { return m_slave >= 0; }
    const QString &slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; }

    // Writes all bytes into the port's input, waiting while the pty is full.
    bool send(const QByteArray &bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd ready = {m_master, POLLOUT, 0};
            if (::poll(&ready, 1, int(timeout.count())) <= 0)
                return false;
        }
        return true;
    }

    // What the port wrote: waits until count bytes have arrived or timeout has passed.
    QByteArray receive(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        QByteArray received;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (received.size() < count) {
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, size_t(std::min<qsizetype>(
                                                           qsizetype(sizeof buffer), count - received.size())));
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd ready = {m_master, POLLIN, 0};
            if (::poll(&ready, 1, int(left.count())) < 0 && errno != EINTR)
                break;
        }
        return received;
    }

    // Bytes the slave end holds that the port has not taken yet.
    int slaveInputPending() const
    {
        int count = -1;
        ::ioctl(m_slave, FIONREAD, &count);
        return count;
    }

    // Waits until bytes have arrived at the slave end (for the port to take).
    bool waitForSlaveInput(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        pollfd ready = {m_slave, POLLIN, 0};
        return ::poll(&ready, 1, int(timeout.count())) > 0;
    }

    // Closes the master end, as a device that goes away: the slave end is hung up.
    void hangUp()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// A device that sends without end: writes the pattern over and over into the master end on its
// own thread, as fast as the pty takes it, until stopped. Stopping wakes it through a pipe.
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

    void stop()
    {
        if (!m_thread.joinable())
            return;
        const char wake = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &wake, 1);
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    qint64 bytesSent() const { return m_sent.load(); }

private:
    void run()
    {
        qsizetype offset = 0;
        for (;;) {
            pollfd ready[2] = {{m_wake[0], POLLIN, 0}, {m_master, POLLOUT, 0}};
            if (::poll(ready, 2, -1) < 0 && errno != EINTR)
                return;
            if (ready[0].revents != 0 || (ready[1].revents & (POLLERR | POLLHUP | POLLNVAL)))
                return;
            if (!(ready[1].revents & POLLOUT))
                continue;
            const ssize_t n = ::write(m_master, m_pattern.constData() + offset,
                                      size_t(m_pattern.size() - offset));
            if (n > 0) {
                m_sent += n;
                offset = (offset + n) % m_pattern.size();
            }
        }
    }

    const int m_master;
    const QByteArray m_pattern;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<qint64> m_sent{0};
};
