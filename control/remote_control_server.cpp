#include "control/remote_control_server.h"

#include "control/key_table.h"
#include "control/lircd_reply.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_socket.h"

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

} // namespace

RemoteControlServer::RemoteControlServer(QObject *parent, std::chrono::milliseconds maxLineWait)
    : QObject(parent)
    , m_listener(new LocalSocketListener(this))
    , m_maxLineWait(maxLineWait)
{
    connect(m_listener, &LocalSocketListener::connectionAccepted, this,
            &RemoteControlServer::acceptConnection);
    m_jobTimer.setSingleShot(true);
    connect(&m_jobTimer, &QTimer::timeout, this, &RemoteControlServer::runJob);
}

RemoteControlServer::~RemoteControlServer()
{
    // The socket goes before the lock: once the lock is free, another copy may put its own
    // socket where this one was, and closing later would remove that one.
    m_listener->close();
}

QString RemoteControlServer::Listen()
{
    if (m_listener->isListening())
        return {};
    const QString folder = RemoteControlSocket::folder();
    const QString privateFolderFailure = LocalSocketOs::makePrivateFolder(folder);
    if (!privateFolderFailure.isEmpty())
        return u"no remote control: %1"_s.arg(privateFolderFailure);

    const QString path = RemoteControlSocket::path();
    if (!m_instanceLock.tryLock(RemoteControlSocket::lockPath())) {
        if (!m_instanceLock.failure().isEmpty())
            return u"no remote control: %1"_s.arg(m_instanceLock.failure());
        return u"another copy is running and takes the remote control at %1"_s.arg(path);
    }
    // Whoever held the lock before has ended; a socket it left behind is replaced.
    const QString failure = m_listener->listen(path);
    if (!failure.isEmpty())
        return u"no remote control: %1"_s.arg(failure);
    return {};
}

bool RemoteControlServer::IsListening() const
{
    return m_listener->isListening();
}

void RemoteControlServer::acceptConnection(qintptr descriptor)
{
    auto *socket = new LocalSocketConnection(descriptor, InputBound, RemoteControlConnection::FollowerBacklog, this);
    if (!socket->isPeerSameUser()) {
        connect(socket, &LocalSocketConnection::closed, socket, &QObject::deleteLater);
        socket->closeWhenWritten();
        return;
    }
    if (m_connections.size() >= MaxConnections) {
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
        socket->deleteLater();
    });
    ++m_turningAway;
    const auto tell = [socket, reason](QByteArrayView request) {
        socket->write(LircdReply::failure(request, reason));
        socket->closeWhenWritten();
    };
    // Those waiting for a request are bounded like the clients served.
    if (m_turningAway > MaxConnections)
        return tell({});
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
    // Its waiting requests go with it; one whose press runs ends after that press (runJob).
    std::erase_if(m_jobs, [connection](const Job &job) { return job.requester == connection; });
    m_listener->resumeAccepting();
}

void RemoteControlServer::handleRequest(RemoteControlConnection *connection, const QByteArray &request)
{
    const RemoteCommand command = parseRemoteCommand(QString::fromUtf8(request));
    switch (command.kind) {
    case Kind::SendOnce:
    case Kind::PortOpen:
    case Kind::PortClose:
    case Kind::PortSelect:
        m_jobs.push_back({connection, request, command, connection->delayMs()});
        scheduleJob();
        return;
    default:
        connection->answer(answerAtOnce(connection, request, command));
        return;
    }
}

QByteArray RemoteControlServer::answerAtOnce(RemoteControlConnection *connection,
                                             const QByteArray &request, const RemoteCommand &command)
{
    switch (command.kind) {
    case Kind::Blank:
        // lircd's own answer to a line without words, which its clients know.
        return LircdReply::failure(request, u"bad send packet"_s);
    case Kind::ListRemotes:
        return LircdReply::success(request, {RemoteName.toString()});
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
    case Kind::Status: {
        if (!OnStatusRequest)
            return LircdReply::failure(request, u"Nothing tells the port's state"_s);
        const RemotePortStatus status = OnStatusRequest();
        return LircdReply::success(request, {u"port COM%1"_s.arg(status.port),
                                             status.open ? u"state open"_s : u"state closed"_s,
                                             u"device "_s + status.device});
    }
    case Kind::Follow:
        connection->follow();
        return LircdReply::success(request);
    case Kind::Invalid:
    case Kind::SendOnce:
    case Kind::PortOpen:
    case Kind::PortClose:
    case Kind::PortSelect:
        break;
    }
    return LircdReply::failure(request, command.failure);
}

void RemoteControlServer::scheduleJob()
{
    if (!m_runningJob && (m_currentJob || !m_jobs.empty()) && !m_jobTimer.isActive())
        m_jobTimer.start(0);
}

void RemoteControlServer::dropJobsOfDepartedClients()
{
    std::erase_if(m_jobs, [](const Job &job) { return !job.requester || job.requester->isGone(); });
}

void RemoteControlServer::runJob()
{
    // A job's handler may run an event loop of its own (the power key waits in one), in which
    // further requests arrive: they wait for this one.
    if (m_runningJob)
        return;
    dropJobsOfDepartedClients();
    if (!m_currentJob) {
        if (m_jobs.empty())
            return;
        m_currentJob = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    Job &job = *m_currentJob;  // replaced only here
    if (!job.requester || job.requester->isGone()) {
        // Its client has left: nobody waits for the rest.
        m_currentJob.reset();
        scheduleJob();
        return;
    }
    if (job.command.kind == Kind::SendOnce && m_sinceLastPress.isValid()) {
        const qint64 wait = job.delayMs - m_sinceLastPress.elapsed();
        if (wait > 0) {
            m_jobTimer.start(int(wait));
            return;
        }
    }

    m_runningJob = true;
    const QString failure = runJobStep(job);
    m_runningJob = false;

    const bool finished = !failure.isEmpty() || job.command.kind != Kind::SendOnce
                          || job.framesSent == job.frames();
    if (finished) {
        if (job.requester) {
            job.requester->answer(failure.isEmpty() ? LircdReply::success(job.request)
                                                    : LircdReply::failure(job.request, failure));
        }
        m_currentJob.reset();
    }
    scheduleJob();
}

QString RemoteControlServer::runJobStep(Job &job)
{
    const RemoteCommand &command = job.command;
    if (command.kind == Kind::SendOnce) {
        const HandsetKey &key = *command.keys[job.framesSent / command.count];
        ++job.framesSent;
        const QString failure = OnKeyPress ? OnKeyPress(key) : u"Nothing takes the keys"_s;
        m_sinceLastPress.start();
        return failure;
    }
    if (!OnPortRequest)
        return u"Nothing works the port"_s;
    if (command.kind == Kind::PortOpen)
        return OnPortRequest(RemotePortAction::Open, 0);
    if (command.kind == Kind::PortClose)
        return OnPortRequest(RemotePortAction::Close, 0);
    return OnPortRequest(RemotePortAction::Select, command.number);
}

bool RemoteControlServer::HasFollowers() const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(),
                       [](const RemoteControlConnection *connection) { return connection->isFollowing(); });
}

void RemoteControlServer::PublishLine(qint64 msecsSinceEpoch, const QString &text)
{
    if (HasFollowers())
        publishToFollowers("LINE " + QByteArray::number(msecsSinceEpoch) + ' ' + LircdReply::oneLine(text) + '\n');
}

void RemoteControlServer::PublishMissed(qint64 lines)
{
    for (RemoteControlConnection *connection : std::as_const(m_connections)) {
        if (connection->isFollowing())
            connection->countMissed(lines);
    }
}

// Every kind of stream line goes this way, so that each follower gets them in the order they
// were published and its backlog counts them all.
void RemoteControlServer::publishToFollowers(const QByteArray &line)
{
    for (RemoteControlConnection *connection : std::as_const(m_connections)) {
        if (connection->isFollowing())
            connection->sendStreamLine(line);
    }
}

#include "moc_remote_control_server.cpp"
