#pragma once
// Ends the program in order when the session ends: logging off or shutting down sends SIGTERM
// (or SIGHUP), and the program then leaves its message loop without running any close handler,
// so the serial port is still closed before the windows go.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // terminate runs on the thread that creates this object, from its event loop.
    explicit TerminationSignals(std::function<void()> terminate);
    ~TerminationSignals() override;

private:
    void onSignalled();

    std::function<void()> m_terminate;
    QSocketNotifier *m_notifier = nullptr;
};
