#include "tools/kalventoctl/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>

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
}

TerminationSignals::~TerminationSignals()
{
    pthread_sigmask(SIG_SETMASK, &g_previousMask, nullptr);
}

int TerminationSignals::waitFor(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    const sigset_t signals = terminationSignals();
    const auto deadline = steady_clock::now() + duration;
    for (;;) {
        const auto left = duration_cast<nanoseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return 0;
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
