#pragma once
// The remote-control socket: a local socket, private to the user (RemoteControlSocket), through
// which scripts and test rigs press the handset's keys, work the port and follow the console's
// lines. It speaks lircd's protocol (remote_command.h), so that Debian's irsend and other LIRC
// clients drive it unchanged.
//
// It knows no window. What a request asks of the program it raises as an event, on the thread
// that owns the server, from that thread's event loop; the handler returns the failure's text
// (empty on success), which goes back to the client as the request's error.
//
// Requests that act (SEND_ONCE and PORT) run one at a time, in the order they came, whichever
// client sent them; the others are answered at once. The keys of a SEND_ONCE are pressed one
// after the other, each at least the client's delay (RemoteCommand::DefaultDelayMs unless it sent
// SET_DELAY) after the previous press, from any client, has ended. A request is answered when its
// last key is pressed, or at its first failure, after which the rest is not sent.
//
// A held key (SEND_START) is pressed when its request's turn comes, and again every
// RemoteCommand::HoldRepeatMs while no request runs, until SEND_STOP names it, any other request
// that acts begins, or HoldLimit has passed since it went down (then OnHoldReleased tells it). The
// hold belongs to the program, not to the client that started it: it outlives that client, and
// any client can end it. One key is held at a time. A repeat that fails ends the hold; followers
// learn why.
//
// A client's requests are taken one at a time (RemoteControlConnection), so at most one of each
// client waits here. A client that shuts down its writing side still gets every answer; one
// that has left altogether (closed its end) stops its work: before each press the server asks
// the system whether the clients whose requests wait are still there, drops the requests of
// those that left, and stops a SEND_ONCE whose client left after the press under way, whose
// frame goes out whole. It asks again every DepartureCheck while a request waits out its
// client's delay (SET_DELAY), so that the pause of a client that left ends with it, not holding
// back everyone's next key.
//
// Followers (FOLLOW) get the port's state in FOLLOW's answer (as STATUS gives it), then, in the
// order they happened, every published line and event:
//   LINE <ms since the epoch, UTC> <text>      a console line: a key's echo or a reply line
//   OPENED <ms> COM<n> <device>                the port opened
//   CLOSED <ms> COM<n>                         the port closed
//   LOST <ms> COM<n> <reason>                  the device failed and the port closed itself
//   FAILED <ms> <text>                         a request or a click failed: what the box says
//   RELEASED <ms> <key> <reason>               a held key let go of by the program itself (at
//                                              its limit); the key by its name, such as KEY_OK
//   MISSED <count>                             lines it could not take (RemoteControlConnection)
//   ENDED <ms>                                 the program ended: the last record, after which
//                                              the connection closes
// The records of the program's end (BeginEnd: the port's closing, the last lines, ENDED) reach a
// follower that is behind all the same, after how many lines it missed before them.
//
// A copy with a name (CopyName) listens at its own socket and serves the remote of its name;
// requests for any other remote are refused before anything is done.
//
// Only the user running the program can connect: the folder is private, and a peer of another
// user is turned away as it connects. At most MaxConnections clients are served at once, not
// counting those that have left, whatever the server has seen of them yet. The next one is
// refused: it gets an error saying so as the answer to its first request (with the request
// shown back, as any answer has it), or on its own when no request comes within MaxLineWait,
// and its connection is closed once that is written. While MaxConnections refused clients wait
// for their requests, further clients wait in the system's queue, and are refused in turn.

#include "control/local_socket_os.h"
#include "control/remote_command.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class LocalSocketConnection;
class LocalSocketListener;
class RemoteControlConnection;
struct HandsetKey;

// What a PORT request asks for.
enum class RemotePortAction : int { Open, Close, Select };

// What STATUS tells.
struct RemotePortStatus {
    int port = 1;  // COM1 to COM4
    bool open = false;
    QString device;
};

class RemoteControlServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxConnections = 128;
    // How long a request line may take from its first byte to its line end.
    static constexpr std::chrono::milliseconds MaxLineWait{10000};
    // How often the clients of waiting requests are asked whether they are still there, while a
    // request waits out a delay.
    static constexpr std::chrono::milliseconds DepartureCheck{100};
    // How long the clients get at the program's end to take what waits for them (End).
    static constexpr std::chrono::milliseconds EndingWait{2000};

    // Presses the key as a click on it would. Returns the failure's text, empty on success.
    using KeyPressHandler = std::function<QString(const HandsetKey &key)>;
    // Opens or closes the port, or selects port (1 to 4). Returns the failure's text.
    using PortRequestHandler = std::function<QString(RemotePortAction action, int port)>;
    using StatusRequestHandler = std::function<RemotePortStatus()>;
    // The server let go of a held key by itself (at its limit); reason says why, in words.
    using HoldReleasedHandler = std::function<void(const HandsetKey &key, const QString &reason)>;

    KeyPressHandler OnKeyPress;
    PortRequestHandler OnPortRequest;
    StatusRequestHandler OnStatusRequest;
    HoldReleasedHandler OnHoldReleased;

    // maxLineWait other than MaxLineWait is for tests, which need not wait that long.
    explicit RemoteControlServer(QObject *parent = nullptr,
                                 std::chrono::milliseconds maxLineWait = MaxLineWait);
    ~RemoteControlServer() override;

    // The copy's name, from its settings: none for a copy without one. Set before Listen.
    void SetName(const std::optional<QString> &name);
    // The remote the socket serves: the name, or CopyName::Unnamed without one.
    QString Remote() const;

    // Starts listening at RemoteControlSocket::path() of the name. Returns why it does not, in
    // one line, empty when it listens: the name is not valid (no socket at all, not even the
    // one of the copy without a name), the folder cannot be made private (it belongs to another
    // user, for one), or another copy of the same name holds it already.
    QString Listen();
    bool IsListening() const;

    // How long a key stays held at most (a test need not sit through it).
    std::chrono::milliseconds HoldLimit{RemoteCommand::HoldLimitMs};
    // Whether a key is held (SEND_START) now.
    bool IsHolding() const { return m_heldKey != nullptr; }

    // Whether any client follows the lines (FOLLOW); without one, publishing them does nothing.
    bool HasFollowers() const;
    // Hands a console line, and the time it was sent or received, to every follower.
    void PublishLine(qint64 msecsSinceEpoch, const QString &text);
    // Tells every follower that lines were lost before they reached the server.
    void PublishMissed(qint64 lines);
    // Tell every follower what happened to port (1 to 4), or that something failed; time as for
    // lines, in order with theirs.
    void PublishPortOpened(qint64 msecsSinceEpoch, int port, const QString &device);
    void PublishPortClosed(qint64 msecsSinceEpoch, int port);
    void PublishPortLost(qint64 msecsSinceEpoch, int port, const QString &reason);
    void PublishFailure(qint64 msecsSinceEpoch, const QString &text);
    // Tells every follower that the key held was let go of, and why.
    void PublishReleased(qint64 msecsSinceEpoch, const HandsetKey &key, const QString &reason);

    // The program begins to end: what is published from now on (the port's closing, the last
    // lines read) is few records, and none of them is dropped for a follower that is behind.
    void BeginEnd() { m_ending = true; }
    // The program ends. The socket goes; every client gets, within EndingWait, what waits for
    // it, and a follower then how many lines it missed and "ENDED <time>"; then every connection
    // closes. Blocks for up to EndingWait; call once, when the event loop has ended.
    void End(qint64 msecsSinceEpoch);

private:
    // A request that acts. The queue of jobs is kept apart from the one running, so that jobs can
    // be dropped while a press runs an event loop of its own.
    struct Job {
        QPointer<RemoteControlConnection> requester;  // null once it has gone away
        QByteArray request;
        RemoteCommand command;
        int delayMs = 0;
        qsizetype framesSent = 0;  // SEND_ONCE: frames pressed so far

        qsizetype frames() const { return command.keys.size() * command.count; }
        // The answer's text for a failure: for a SEND_ONCE of several frames, with how many went
        // out before it.
        QString failureText(const QString &failure) const;
    };

    void acceptConnection(qintptr descriptor);
    // The clients served that have not left, asking the system.
    qsizetype clientsStillThere();
    void turnAway(LocalSocketConnection *socket);
    void handleRequest(RemoteControlConnection *connection, const QByteArray &request);
    QByteArray answerAtOnce(RemoteControlConnection *connection, const QByteArray &request,
                            const RemoteCommand &command);
    void forgetConnection(RemoteControlConnection *connection);
    void dropJobsOfDepartedClients();
    // Hands "<kind> <time> <words>" to every follower.
    void publish(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words);
    static QByteArray streamLine(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words);
    void scheduleJob();
    void runJob();
    QString runJobStep(Job &job);
    QString stopHolding(const HandsetKey &key);
    void repeatHeldKey();
    void endHold();

    std::optional<QString> m_name;
    LocalSocketListener *m_listener = nullptr;
    LocalSocketOs::InstanceLock m_instanceLock;
    const std::chrono::milliseconds m_maxLineWait;
    QList<RemoteControlConnection *> m_connections;
    int m_turningAway = 0;  // connections beyond MaxConnections, told why and not yet closed
    std::deque<Job> m_jobs;            // waiting, not begun
    std::optional<Job> m_currentJob;   // begun, until answered
    bool m_ending = false;             // BeginEnd() was called
    bool m_runningJob = false;         // a step of the current job runs
    QTimer m_jobTimer;
    QElapsedTimer m_sinceLastPress;
    const HandsetKey *m_heldKey = nullptr;  // while a key is held
    QElapsedTimer m_sinceHoldBegan;
    QTimer m_holdTimer;
};
