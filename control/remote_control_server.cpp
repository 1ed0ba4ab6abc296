#include "control/remote_control_server.h"

#include "control/copy_name.h"
#include "control/follower_fan_out.h"
#include "control/key_table.h"
#include "control/lircd_reply.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_socket.h"
#include "control/remote_request_queue.h"
#include "kalvento_version.h"

#include "control/local_socket_connection.h"
#include "control/local_socket_listener.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Kind = RemoteCommand::Kind;

QString listedKey(const HandsetKey &key)
{
    return KeyTable::listedCode(*key.code) + u' ' + key.name.toString();
}

// A line and its CR LF end: what a connection reads of a request at most.
constexpr qsizetype InputBound = RemoteControlConnection::MaxLineLength + 2;

// What STATUS answers, and FOLLOW first.
QStringList statusLines(const RemotePortStatus &status, const QString &remote)
{
    return {u"port COM%1"_s.arg(status.port), status.open ? u"state open"_s : u"state closed"_s,
            u"device "_s + status.device, u"name "_s + remote};
}

} // namespace

RemoteControlServer::RemoteControlServer(QObject *parent, std::chrono::milliseconds maxLineWait)
    : QObject(parent)
    , m_listener(new LocalSocketListener(this))
    , m_maxLineWait(maxLineWait)
    , m_followers(new FollowerFanOut(this))
{
    connect(m_listener, &LocalSocketListener::connectionAccepted, this,
            &RemoteControlServer::acceptConnection);
    // The handlers are looked up as each request runs: they are set after the server is made.
    RemoteRequestQueue::Actions actions;
    actions.press = [this](const HandsetKey &key) -> std::optional<ControlFailure> {
        if (!OnKeyPress)
            return ControlFailure(u"Nothing takes the keys"_s);
        return OnKeyPress(key);
    };
    actions.workPort = [this](RemotePortAction action, int port) -> std::optional<ControlFailure> {
        if (!OnPortRequest)
            return ControlFailure(u"Nothing works the port"_s);
        return OnPortRequest(action, port);
    };
    actions.holdReleased = [this](const HandsetKey &key, const QString &reason) {
        if (OnHoldReleased)
            OnHoldReleased(key, reason);
    };
    m_requests = new RemoteRequestQueue(std::move(actions), HoldLimit, this);
}

RemoteControlServer::~RemoteControlServer()
{
    // The socket goes before the lock: once the lock is free, another copy may put its own
    // socket where this one was, and closing later would remove that one.
    m_listener->close();
}

void RemoteControlServer::SetName(const std::optional<QString> &name)
{
    m_name = name;
}

QString RemoteControlServer::Remote() const
{
    return CopyName::remoteOf(m_name.value_or(QString()));
}

std::optional<ControlFailure> RemoteControlServer::Listen()
{
    if (m_listener->isListening())
        return std::nullopt;
    // A copy whose name is wrong serves nothing: at the socket of the copy without a name, keys
    // meant for this one would reach another device.
    if (m_name && !CopyName::isValid(*m_name))
        return ControlFailure(u"no remote control: %1"_s.arg(CopyName::invalidity(*m_name)));
    const QString name = m_name.value_or(QString());
    const QString folder = RemoteControlSocket::folder();
    if (const std::optional<ControlFailure> failure = LocalSocketOs::makePrivateFolder(folder))
        return ControlFailure(u"no remote control: %1"_s.arg(failure->text()));

    const QString path = RemoteControlSocket::path(name);
    // The lock is one for the name in any letter case; its holder leaves its name in it.
    if (!m_instanceLock.tryLock(RemoteControlSocket::lockPath(name), name.toUtf8())) {
        if (!m_instanceLock.failure().isEmpty())
            return ControlFailure(u"no remote control: %1"_s.arg(m_instanceLock.failure()));
        const QString holder = QString::fromUtf8(m_instanceLock.holder());
        const bool holderKnown = CopyName::sameRemote(holder, name) && (holder.isEmpty() || CopyName::isValid(holder));
        return ControlFailure(u"another copy is running and takes the remote control at %1"_s
                                  .arg(holderKnown ? RemoteControlSocket::path(holder) : path));
    }
    // Whoever held the lock before has ended; a socket it left behind is replaced.
    if (const std::optional<ControlFailure> failure = m_listener->listen(path))
        return ControlFailure(u"no remote control: %1"_s.arg(failure->text()));
    return std::nullopt;
}

bool RemoteControlServer::IsListening() const
{
    return m_listener->isListening();
}

void RemoteControlServer::acceptConnection(qintptr descriptor)
{
    auto *socket = new LocalSocketConnection(descriptor, InputBound, RemoteControlConnection::FollowerBacklog, this);
    // Whichever connection ends, its descriptor is free for the next.
    connect(socket, &LocalSocketConnection::closed, m_listener, &LocalSocketListener::descriptorFreed);
    if (!socket->isPeerSameUser()) {
        connect(socket, &LocalSocketConnection::closed, socket, &QObject::deleteLater);
        socket->closeWhenWritten();
        return;
    }
    if (m_connections.size() >= MaxConnections && clientsStillThere() >= MaxConnections) {
        turnAway(socket);
        return;
    }
    auto *connection = new RemoteControlConnection(socket, RemoteCommand::DefaultDelayMs, m_maxLineWait, this);
    m_connections.append(connection);
    connect(connection, &RemoteControlConnection::requestReceived, this,
            [this, connection](const QByteArray &request) { handleRequest(connection, request); });
    connect(connection, &RemoteControlConnection::closed, this,
            [this, connection] { forgetConnection(connection); });
}

// Clients that left in a hurry may not have been seen to go yet: in a burst of them, the
// connections are taken before any of them is read.
qsizetype RemoteControlServer::clientsStillThere()
{
    return std::count_if(m_connections.cbegin(), m_connections.cend(),
                         [](RemoteControlConnection *connection) { return !connection->isGone(); });
}

// Told why, rather than reset: a client that keeps its connection for hours is no fault. A
// client that writes first (irsend, kalventoctl) would find a connection closed at once closed
// before it writes, and never read why; irsend takes a packet that does not answer its request
// for a broken protocol. So the reason answers the client's first request; without one within
// the time a line may take (or at its end of file), it goes out on its own.
void RemoteControlServer::turnAway(LocalSocketConnection *socket)
{
    const QString reason = u"Too many clients: at most %1 are served at once"_s.arg(MaxConnections);
    connect(socket, &LocalSocketConnection::closed, this, [this, socket] {
        --m_turningAway;
        m_listener->setAccepting(true);
        socket->deleteLater();
    });
    // Those waiting for a request are bounded like the clients served: the next wait in the
    // system's queue, their requests with them, until one of these has been told.
    if (++m_turningAway >= MaxConnections)
        m_listener->setAccepting(false);
    const auto tell = [socket, reason](QByteArrayView request) {
        socket->write(LircdReply::failure(request, reason));
        socket->closeWhenWritten();
    };
    connect(socket, &LocalSocketConnection::inputArrived, socket, [socket, tell] {
        const qsizetype lineEnd = socket->input().indexOf('\n');
        if (lineEnd >= 0) {
            QByteArrayView request = QByteArrayView(socket->input()).first(lineEnd);
            if (request.endsWith('\r'))
                request.chop(1);
            tell(request.toByteArray());
        } else if (socket->atEnd() || socket->input().size() >= InputBound) {
            tell({});
        }
    });
    QTimer::singleShot(m_maxLineWait, socket, [tell] { tell({}); });
    socket->setReading(true);
}

void RemoteControlServer::forgetConnection(RemoteControlConnection *connection)
{
    m_connections.removeOne(connection);
    m_requests->forget(connection);
}

void RemoteControlServer::handleRequest(RemoteControlConnection *connection, const QByteArray &request)
{
    const RemoteCommand command = parseRemoteCommand(QString::fromUtf8(request), Remote());
    if (command.acts())
        m_requests->add(connection, request, command);
    else
        connection->answer(answerAtOnce(connection, request, command));
}

QByteArray RemoteControlServer::answerAtOnce(RemoteControlConnection *connection,
                                             const QByteArray &request, const RemoteCommand &command)
{
    switch (command.kind) {
    case Kind::Blank:
        // lircd's own answer to a line without words, which its clients know.
        return LircdReply::failure(request, u"bad send packet"_s);
    case Kind::ListRemotes:
        return LircdReply::success(request, {Remote()});
    case Kind::ListKeys: {
        QStringList keys;
        for (const HandsetKey &key : KeyTable::keys()) {
            if (key.code)
                keys.append(listedKey(key));
        }
        return LircdReply::success(request, keys);
    }
    case Kind::ListKey:
        return LircdReply::success(request, {listedKey(*command.keys.front())});
    case Kind::Version:
        return LircdReply::success(request, {QStringLiteral("kalvento " KALVENTO_VERSION)});
    case Kind::SetDelay:
        connection->setDelayMs(command.number);
        return LircdReply::success(request);
    case Kind::Status:
        if (!OnStatusRequest)
            return LircdReply::failure(request, u"Nothing tells the port's state"_s);
        return LircdReply::success(request, statusLines(OnStatusRequest(), Remote()));
    case Kind::Follow:
        // The state first, so that a follower knows the port of the lines before the next event.
        connection->follow();
        m_followers->add(connection);
        if (!OnStatusRequest)
            return LircdReply::success(request);
        return LircdReply::success(request, statusLines(OnStatusRequest(), Remote()));
    case Kind::Invalid:
    default:  // requests that act wait their turn instead (RemoteCommand::acts)
        return LircdReply::failure(request, command.failure);
    }
}

bool RemoteControlServer::IsHolding() const
{
    return m_requests->isHolding();
}

bool RemoteControlServer::HasFollowers() const
{
    return !m_followers->isEmpty();
}

void RemoteControlServer::PublishLine(qint64 msecsSinceEpoch, const QString &text)
{
    m_followers->publish("LINE", msecsSinceEpoch, text);
}

void RemoteControlServer::PublishLines(const QList<PublishedLine> &lines)
{
    m_followers->publishLines(lines);
}

void RemoteControlServer::PublishPortOpened(qint64 msecsSinceEpoch, int port, const QString &device)
{
    m_followers->publish("OPENED", msecsSinceEpoch, u"COM%1 "_s.arg(port) + device);
}

void RemoteControlServer::PublishPortClosed(qint64 msecsSinceEpoch, int port)
{
    m_followers->publish("CLOSED", msecsSinceEpoch, u"COM%1"_s.arg(port));
}

void RemoteControlServer::PublishPortLost(qint64 msecsSinceEpoch, int port, const QString &reason)
{
    m_followers->publish("LOST", msecsSinceEpoch, u"COM%1 "_s.arg(port) + reason);
}

void RemoteControlServer::PublishFailure(qint64 msecsSinceEpoch, const QString &text)
{
    m_followers->publish("FAILED", msecsSinceEpoch, text);
}

void RemoteControlServer::PublishReleased(qint64 msecsSinceEpoch, const HandsetKey &key, const QString &reason)
{
    m_followers->publish("RELEASED", msecsSinceEpoch, key.name + u' ' + reason);
}

void RemoteControlServer::PublishMissed(qint64 lines)
{
    m_followers->publishMissed(lines);
}

void RemoteControlServer::BeginEnd()
{
    m_followers->beginEnd();
}

void RemoteControlServer::End(qint64 msecsSinceEpoch)
{
    // No new client, and nothing more begins.
    m_listener->close();
    m_requests->stop();
    m_followers->end(FollowerFanOut::record("ENDED", msecsSinceEpoch, {}));
    for (RemoteControlConnection *connection : std::as_const(m_connections)) {
        if (!connection->isFollowing())
            connection->end();
    }
    // Refused clients, too, get what they were told.
    LocalSocketConnection::writeWaiting(findChildren<LocalSocketConnection *>(), EndingWait);
    qDeleteAll(std::exchange(m_connections, {}));
}

#include "moc_remote_control_server.cpp"
