#pragma once
// Ends the program when the session ends: logging off or shutting down sends SIGTERM (or SIGHUP),
// a terminal's Ctrl+C sends SIGINT.
//
// installHandlers() takes these signals over first thing in the program, before anything that
// can wait for another process (the connection to the display among it). Until a
// TerminationSignals object exists, such a signal ends the program at once, with exit status 0:
// nothing of the program's own exists yet that would have to end in order. From the object's
// creation on, the signal is answered on its thread: the program then leaves its message loop
// without running any close handler, so the serial port is still closed before the windows go.
// A signal that comes before any event loop runs is answered by the first one, or by
// answerPending().

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Once is enough; creating the object calls it too.
    static void installHandlers();

    // terminate runs on the thread that creates this object, from its event loop or from
    // answerPending().
    explicit TerminationSignals(std::function<void()> terminate);
    ~TerminationSignals() override;

    // Runs terminate now when a signal has come that no event loop has answered yet.
    void answerPending();

private:
    void onSignalled();

    std::function<void()> m_terminate;
    QSocketNotifier *m_notifier = nullptr;
};
