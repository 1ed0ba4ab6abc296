#pragma once
// The port component's event thread: exists while the port is open. It opens the device on
// itself, runs an event loop that waits for the device (no polling, no timers), and closes the
// device on itself when asked to stop. The GUI thread reaches the device only through it.

#include "link/com_port.h"
#include "link/com_port_error.h"
#include "link/com_port_write_mailbox.h"

#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <optional>

class ComPortWorker;

class ComPortEventThread : public QThread {
    Q_OBJECT

public:
    ComPortEventThread(TComPort *owner, QString deviceName, TComPort::RxFlagHandler onRxFlag);
    ~ComPortEventThread() override;  // stops the thread

    // Starts the thread and returns once the device is open with its line settings in force.
    // Throws EComPort; then the thread has ended without a device.
    void open();
    // Aborts the transfers, ends the event loop and waits for the thread; the device is closed
    // on the thread before it ends. Does not wait for anything the calling thread would serve.
    void stop();

    // Hands the bytes to the event thread and waits until they have left or the write time-out
    // has run out; returns the count that left. Throws EComPort (Write).
    qint64 write(const QByteArray &bytes);

    // Event thread only: the worker that owns the device.
    ComPortWorker &worker() const;

Q_SIGNALS:
    // Rung by the writing thread after posting to m_writes; carries nothing itself.
    void writesPosted();

protected:
    void run() override;

private:
    enum class State { Starting, Open, Ended };

    void runDevice();
    void setState(State state);

    TComPort *const m_owner;
    const QString m_deviceName;
    const TComPort::RxFlagHandler m_onRxFlag;
    ComPortWriteMailbox m_writes;

    std::mutex m_mutex;
    std::condition_variable m_stateChanged;
    State m_state = State::Starting;
    std::optional<EComPort> m_openFailure;
    ComPortWorker *m_worker = nullptr;  // set on the event thread before the state becomes Open
};
