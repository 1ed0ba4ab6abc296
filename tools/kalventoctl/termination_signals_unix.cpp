#include "tools/kalventoctl/termination_signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t terminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    return signals;
}

sigset_t g_previousMask;

} // namespace

TerminationSignals::TerminationSignals()
{
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, &g_previousMask);
    // Reading it would take the signal; it is only waited on (poll), and waitFor takes it.
    m_descriptor = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

TerminationSignals::~TerminationSignals()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);
    pthread_sigmask(SIG_SETMASK, &g_previousMask, nullptr);
}

int TerminationSignals::waitFor(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    const sigset_t signals = terminationSignals();
    const auto deadline = steady_clock::now() + duration;
    for (;;) {
        // At least one look, so that a signal that has come is taken even with no time to wait.
        const auto left = std::max(nanoseconds(0), duration_cast<nanoseconds>(deadline - steady_clock::now()));
        const timespec timeout{time_t(left.count() / 1'000'000'000), long(left.count() % 1'000'000'000)};
        const int signal = sigtimedwait(&signals, nullptr, &timeout);
        if (signal > 0)
            return signal;
        if (errno == EAGAIN)
            return 0;
        // EINTR: another signal, handled; the wait goes on.
    }
}

void TerminationSignals::endBy(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // only if the signal's default is not to end the process
}
