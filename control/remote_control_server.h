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
// A client's requests are taken one at a time (RemoteControlConnection), so at most one of each
// client waits here. A client that shuts down its writing side still gets every answer; one
// that has left altogether (closed its end) stops its work: before each press the server asks
// the system whether the clients whose requests wait are still there, drops the requests of
// those that left, and stops a SEND_ONCE whose client left after the press under way, whose
// frame goes out whole.
//
// Followers (FOLLOW) get every published line as "LINE <ms since the epoch, UTC> <text>" and,
// after lines they could not take, "MISSED <count>" (RemoteControlConnection).
//
// Only the user running the program can connect: the folder is private, and a peer of another
// user is turned away as it connects. At most MaxConnections clients are served at once; the next
// one gets an error saying so (as the answer to its first request, if one comes within
// MaxLineWait), and its connection is closed.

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

    // Presses the key as a click on it would. Returns the failure's text, empty on success.
    using KeyPressHandler = std::function<QString(const HandsetKey &key)>;
    // Opens or closes the port, or selects port (1 to 4). Returns the failure's text.
    using PortRequestHandler = std::function<QString(RemotePortAction action, int port)>;
    using StatusRequestHandler = std::function<RemotePortStatus()>;

    KeyPressHandler OnKeyPress;
    PortRequestHandler OnPortRequest;
    StatusRequestHandler OnStatusRequest;

    // maxLineWait other than MaxLineWait is for tests, which need not wait that long.
    explicit RemoteControlServer(QObject *parent = nullptr,
                                 std::chrono::milliseconds maxLineWait = MaxLineWait);
    ~RemoteControlServer() override;

    // Starts listening at RemoteControlSocket::path(). Returns why it does not, in one line,
    // empty when it listens: the folder cannot be made private (it belongs to another user, for
    // one), or another copy of the program holds it already.
    QString Listen();
    bool IsListening() const;

    // Whether any client follows the lines (FOLLOW); without one, publishing them does nothing.
    bool HasFollowers() const;
    // Hands a console line, and the time it was sent or received, to every follower.
    void PublishLine(qint64 msecsSinceEpoch, const QString &text);
    // Tells every follower that lines were lost before they reached the server.
    void PublishMissed(qint64 lines);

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
    };

    void acceptConnection(qintptr descriptor);
    void turnAway(LocalSocketConnection *socket);
    void handleRequest(RemoteControlConnection *connection, const QByteArray &request);
    QByteArray answerAtOnce(RemoteControlConnection *connection, const QByteArray &request,
                            const RemoteCommand &command);
    void forgetConnection(RemoteControlConnection *connection);
    void dropJobsOfDepartedClients();
    void scheduleJob();
    void runJob();
    QString runJobStep(Job &job);
    void publishToFollowers(const QByteArray &line);

    LocalSocketListener *m_listener = nullptr;
    LocalSocketOs::InstanceLock m_instanceLock;
    const std::chrono::milliseconds m_maxLineWait;
    QList<RemoteControlConnection *> m_connections;
    int m_turningAway = 0;  // connections beyond MaxConnections, told why and not yet closed
    std::deque<Job> m_jobs;            // waiting, not begun
    std::optional<Job> m_currentJob;   // begun, until answered
    bool m_runningJob = false;         // a step of the current job runs
    QTimer m_jobTimer;
    QElapsedTimer m_sinceLastPress;
};
