#include "app/termination_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int terminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler may only write to a descriptor; the event loop reads the other end.
int g_signalPipe[2] = {-1, -1};

// Whether a TerminationSignals object answers the signals on its event loop by now.
std::atomic<bool> g_answeredByLoop = false;
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

void onTerminationSignal(int)
{
    if (!g_answeredByLoop.load())
        ::_exit(0);
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Whether anything was waiting in the pipe; empties it.
bool drainSignalPipe()
{
    bool signalled = false;
    char buffer[16];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0)
        signalled = true;
    return signalled;
}

} // namespace

void TerminationSignals::installHandlers()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;  // the program then ends on these signals the way it would without us
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Not SA_RESTART: a call the signal interrupts comes back with EINTR to the code that made
    // it, rather than going on waiting as though no end had been asked for.
    action.sa_flags = 0;
    for (int signal : terminationSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void()> terminate)
    : m_terminate(std::move(terminate))
{
    installHandlers();
    if (g_signalPipe[0] < 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignalled);
    g_answeredByLoop = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int signal : terminationSignals)
        ::sigaction(signal, &action, nullptr);
    g_answeredByLoop = false;
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void TerminationSignals::answerPending()
{
    if (m_notifier && drainSignalPipe())
        m_terminate();
}

void TerminationSignals::onSignalled()
{
    if (drainSignalPipe())
        m_terminate();
}

#include "moc_termination_signals.cpp"
