#pragma once
// The remote-control socket: a local socket, private to the user (RemoteControlSocket), through
// which scripts and test rigs press the handset's keys, work the port and follow the console's
// lines. It speaks lircd's protocol (remote_command.h), so that Debian's irsend and other LIRC
// clients drive it unchanged.
//
// It knows no window. What a request asks of the program it raises as an event, on the thread
// that owns the server, from that thread's event loop; the handler returns its failure, if any,
// whose text goes back to the client as the request's error.
//
// Requests that act (RemoteCommand::acts) wait their turn in a RemoteRequestQueue, which paces
// key presses and holds keys; the others are answered at once. Followers (FOLLOW) get the port's
// state in FOLLOW's answer (as STATUS gives it), then every record published, through a
// FollowerFanOut.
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

#include "control/control_failure.h"
#include "control/local_socket_os.h"
#include "control/published_line.h"
#include "control/remote_command.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class FollowerFanOut;
class LocalSocketConnection;
class LocalSocketListener;
class RemoteControlConnection;
class RemoteRequestQueue;
struct HandsetKey;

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
    // How long the clients get at the program's end to take what waits for them (End).
    static constexpr std::chrono::milliseconds EndingWait{2000};

    // Presses the key as a click on it would. Returns its failure; none when the key went out.
    using KeyPressHandler = std::function<std::optional<ControlFailure>(const HandsetKey &key)>;
    // Opens or closes the port, or selects port (1 to 4). Returns its failure; none when done.
    using PortRequestHandler = std::function<std::optional<ControlFailure>(RemotePortAction action, int port)>;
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
    // one line; none when it listens. It does not when the name is not valid (no socket at all,
    // not even the one of the copy without a name), the folder cannot be made private (it
    // belongs to another user, for one), or another copy of the same name holds it already.
    std::optional<ControlFailure> Listen();
    bool IsListening() const;

    // How long a key stays held at most (a test need not sit through it).
    std::chrono::milliseconds HoldLimit{RemoteCommand::HoldLimitMs};
    // Whether a key is held (SEND_START) now.
    bool IsHolding() const;

    // Whether any client follows the lines (FOLLOW); without one, publishing them does nothing.
    bool HasFollowers() const;
    // Hands a console line, and the time it was sent or received, to every follower.
    void PublishLine(qint64 msecsSinceEpoch, const QString &text);
    // Hands the lines the console took at once to every follower, in order: a follower is
    // written to once for all of them.
    void PublishLines(const QList<PublishedLine> &lines);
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
    void BeginEnd();
    // The program ends. The socket goes; every client gets, within EndingWait, what waits for
    // it, and a follower then how many lines it missed and "ENDED <time>"; then every connection
    // closes. Blocks for up to EndingWait; call once, when the event loop has ended.
    void End(qint64 msecsSinceEpoch);

private:
    void acceptConnection(qintptr descriptor);
    // The clients served that have not left, asking the system.
    qsizetype clientsStillThere();
    void turnAway(LocalSocketConnection *socket);
    void handleRequest(RemoteControlConnection *connection, const QByteArray &request);
    QByteArray answerAtOnce(RemoteControlConnection *connection, const QByteArray &request,
                            const RemoteCommand &command);
    void forgetConnection(RemoteControlConnection *connection);

    std::optional<QString> m_name;
    LocalSocketListener *m_listener = nullptr;
    LocalSocketOs::InstanceLock m_instanceLock;
    const std::chrono::milliseconds m_maxLineWait;
    QList<RemoteControlConnection *> m_connections;
    int m_turningAway = 0;  // connections beyond MaxConnections, told why and not yet closed
    RemoteRequestQueue *m_requests = nullptr;
    FollowerFanOut *m_followers = nullptr;
};
