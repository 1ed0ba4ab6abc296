#pragma once
// The requests of the remote-control socket that act (RemoteCommand::acts: SEND_ONCE,
// SEND_START, SEND_STOP and PORT), run one at a time, in the order they came, whichever client
// sent them. The keys of a SEND_ONCE are pressed one after the other, each at least the client's
// delay (RemoteCommand::DefaultDelayMs unless it sent SET_DELAY) after the previous press, from
// any client, has ended. A request is answered when its last key is pressed, or at its first
// failure, after which the rest is not sent.
//
// A held key (SEND_START) is pressed when its request's turn comes, and again every
// RemoteCommand::HoldRepeatMs while no request runs, until SEND_STOP names it, any other request
// that acts begins, or the hold limit has passed since it went down (then Actions::holdReleased
// tells it). The hold belongs to the program, not to the client that started it: it outlives
// that client, and any client can end it. One key is held at a time. A repeat that fails ends
// the hold.
//
// A client's requests are taken one at a time (RemoteControlConnection), so at most one of each
// client waits here. A client that shuts down its writing side still gets every answer; one
// that has left altogether (closed its end) stops its work: before each press the queue asks
// the system whether the clients whose requests wait are still there, drops the requests of
// those that left, and stops a SEND_ONCE whose client left after the press under way, whose
// frame goes out whole. It asks again every DepartureCheck while a request waits out its
// client's delay, so that the pause of a client that left ends with it, not holding back
// everyone's next key.
//
// Runs on the thread that owns it, from its event loop.

#include "control/control_failure.h"
#include "control/remote_command.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class RemoteControlConnection;
struct HandsetKey;

class RemoteRequestQueue : public QObject {
    Q_OBJECT
public:
    // How often the clients of waiting requests are asked whether they are still there, while a
    // request waits out a delay.
    static constexpr std::chrono::milliseconds DepartureCheck{100};

    // What the requests do. A press or a port request may run an event loop of its own (the
    // power key waits in one); requests that arrive meanwhile wait for it.
    struct Actions {
        std::function<std::optional<ControlFailure>(const HandsetKey &key)> press;
        std::function<std::optional<ControlFailure>(RemotePortAction action, int port)> workPort;
        // The queue let go of a held key by itself (at its limit); reason says why, in words.
        std::function<void(const HandsetKey &key, const QString &reason)> holdReleased;
    };

    // holdLimit: how long a key stays held at most, read as each repeat comes.
    RemoteRequestQueue(Actions actions, const std::chrono::milliseconds &holdLimit,
                       QObject *parent = nullptr);

    // The request, parsed as command (one that acts), waits its turn; the requester is answered
    // when it has run. Its delay is the requester's at this point.
    void add(RemoteControlConnection *requester, const QByteArray &request, const RemoteCommand &command);
    // The requester is gone: its waiting requests go with it, and the pause its request waits
    // out ends. One whose press runs ends after that press.
    void forget(RemoteControlConnection *requester);

    // Whether a key is held (SEND_START) now.
    bool isHolding() const { return m_heldKey != nullptr; }

    // Nothing more begins: the hold ends, and the waiting requests are dropped unanswered.
    void stop();

private:
    // The queue of jobs is kept apart from the one running, so that jobs can be dropped while a
    // press runs an event loop of its own.
    struct Job {
        QPointer<RemoteControlConnection> requester;  // null once it has gone away
        QByteArray request;
        RemoteCommand command;
        int delayMs = 0;
        qsizetype framesSent = 0;  // SEND_ONCE: frames pressed so far

        qsizetype frames() const { return command.keys.size() * command.count; }
        // The answer's text for a failure: for a SEND_ONCE of several frames, with how many went
        // out before it.
        QString failureText(const ControlFailure &failure) const;
    };

    void schedule();
    void dropJobsOfDepartedClients();
    void run();
    std::optional<ControlFailure> runStep(Job &job);
    std::optional<ControlFailure> press(const HandsetKey &key);
    std::optional<ControlFailure> stopHolding(const HandsetKey &key);
    void repeatHeldKey();
    void endHold();

    const Actions m_actions;
    const std::chrono::milliseconds &m_holdLimit;
    std::deque<Job> m_jobs;           // waiting, not begun
    std::optional<Job> m_currentJob;  // begun, until answered
    bool m_running = false;           // a step of the current job, or a repeat, runs
    QTimer m_jobTimer;
    QElapsedTimer m_sinceLastPress;
    const HandsetKey *m_heldKey = nullptr;  // while a key is held
    QElapsedTimer m_sinceHoldBegan;
    QTimer m_holdTimer;
};
