#pragma once
// The port component's event thread: exists while the port is open. It opens the device on
// itself, through the transport its name calls for, runs an event loop that waits for the device
// (no polling, no timers), and closes the device on itself when asked to stop. The thread that
// opened the port writes through an output of its own that this thread makes for it while the
// device is certainly open.

#include "link/com_port.h"
#include "link/com_port_error.h"
#include "link/com_port_transport.h"

#include <QString>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class ComPortOutput;

class ComPortEventThread : public QThread {
    Q_OBJECT

public:
    ComPortEventThread(TComPort *owner, QString deviceName, ComPortEvents events);
    ~ComPortEventThread() override;  // stops the thread

    // Starts the thread and returns once the device is open with its line settings in force,
    // with the output through which the caller writes to it. Throws EComPort; then the thread has
    // ended without a device.
    std::unique_ptr<ComPortOutput> open();
    // Aborts the transfers, ends the event loop and waits for the thread; the device is closed
    // on the thread before it ends. Does not wait for anything the calling thread would serve.
    void stop();

    // Event thread only: the transport that owns the device.
    ComPortTransport &worker() const;

protected:
    void run() override;

private:
    enum class State { Starting, Open, Ended };

    void runDevice();
    void setState(State state);

    TComPort *const m_owner;
    const QString m_deviceName;
    const ComPortEvents m_events;

    std::mutex m_mutex;
    std::condition_variable m_stateChanged;
    State m_state = State::Starting;
    std::optional<EComPort> m_openFailure;
    std::unique_ptr<ComPortOutput> m_writer;
    ComPortTransport *m_worker = nullptr;  // set on the event thread before the state becomes Open
};
