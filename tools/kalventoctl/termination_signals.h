#pragma once
// Holds back the signals that end a command from its terminal or the system (SIGINT, SIGTERM,
// SIGHUP) while it lives, so that the command can undo what it started (let go of a held key)
// before it ends the way the signal asks.

#include <chrono>

class TerminationSignals {
public:
    // One lives at a time.
    TerminationSignals();   // from now on they wait
    ~TerminationSignals();  // they take effect again: one that came meanwhile, at once
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Waits at most duration for one of them; the signal that came, or 0 when none did.
    int waitFor(std::chrono::milliseconds duration);

    // A descriptor that becomes readable when one of them has come (and waitFor would take it),
    // for a wait on a socket that one of them should cut short.
    int descriptor() const { return m_descriptor; }

    // Ends the process by signal, as it would have ended had the signal not been held back.
    [[noreturn]] static void endBy(int signal);

private:
    int m_descriptor = -1;
};
